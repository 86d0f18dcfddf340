// Charts that say what their data is, through the whole program: windows beyond what doubles
// hold, the Y axis's ends and scale, the legend's place, restarts and dense series. Each chart
// is read back with libpng and its pixels looked for where the data puts them.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

struct Pixel {
  int r = 255, g = 255, b = 255;
};

/// A chart as libpng reads it: rows top to bottom.
struct Chart {
  int width = 0, height = 0;
  std::vector<png_byte> rgb;

  Pixel at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Chart readChart(const fs::path& file) {
  Chart chart;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) {
    ADD_FAILURE() << file << ": " << image.message;
    return chart;
  }
  image.format = PNG_FORMAT_RGB;
  chart.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, chart.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << file << ": " << image.message;
    return {};
  }
  chart.width = static_cast<int>(image.width);
  chart.height = static_cast<int>(image.height);
  return chart;
}

/// The series colour (241, 90, 96) or a blend of it with white.
bool tinted(const Pixel& p) { return p.r != p.g || p.g != p.b; }
/// Black text and lines, or their anti-aliased edges.
bool inked(const Pixel& p) { return !tinted(p) && p.g < 160; }

/// How many pixels of the rows and columns given (ends included) pass the test.
template <typename Test>
int countWithin(const Chart& chart, int left, int top, int right, int bottom, Test test) {
  int count = 0;
  for (int y = std::max(0, top); y <= std::min(chart.height - 1, bottom); ++y)
    for (int x = std::max(0, left); x <= std::min(chart.width - 1, right); ++x)
      count += test(chart.at(x, y)) ? 1 : 0;
  return count;
}

class ChartReadingTest : public ::testing::Test {
 protected:
  ToolOutcome runOn(const std::string& log, std::vector<std::string> options) {
    writeFile(work.path() / "replay.log", log);
    options.push_back("replay.log");
    return runToolProcess({.arguments = options,
                           .workingDirectory = work.path(),
                           .environment = {{"PPM_FONT_PATH", std::nullopt}}});
  }
  Chart chart() { return readChart(work.path() / "ppm.png"); }

  TemporaryDirectory work;
};

// Nanosecond windows of epoch ticks lie beyond 2^53: drawn from the first window, exactly, with
// the ticks labelled by the whole window numbers.
TEST_F(ChartReadingTest, WindowsBeyond2To53AreDrawnAndLabelledInFull) {
  const std::string log =
      "1736000000000000001,a\n1736000000000000002,b\n1736000000000000002,c\n"
      "1736000000000049000,d\n";
  const ToolOutcome outcome = runOn(log, {"-q", "-w", "1ns", "--spark=always"});
  EXPECT_EQ(outcome.standardOutput,
            "1736000000000000001, 1\n1736000000000000002, 2\n1736000000000049000, 1\n");
  EXPECT_EQ(outcome.exitStatus, 0);
  // The spark line names the first and last window as the listing does.
  EXPECT_NE(outcome.standardError.find("\n1736000000000000001 "), std::string::npos)
      << outcome.standardError;
  EXPECT_NE(outcome.standardError.find(" 1736000000000049000\n"), std::string::npos);

  const Chart png = chart();
  ASSERT_EQ(png.width, 384);
  // The line and its rings across the data area, not only the legend's sample at the bottom
  // right; and tick labels under the X axis line.
  EXPECT_GT(countWithin(png, 80, 30, 380, 300, tinted), 300);
  EXPECT_GT(countWithin(png, 80, 350, 380, 362, inked), 100);
}

}  // namespace
