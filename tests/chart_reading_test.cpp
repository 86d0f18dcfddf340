// Charts that say what their data is, through the whole program: windows beyond what doubles
// hold, the Y axis's ends and scale, the legend's place, restarts and dense series. Each chart
// is read back with libpng and its pixels looked for where the data puts them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "independent_readers.h"
#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

struct Pixel {
  int r = 255, g = 255, b = 255;
};

/// A chart as libpng reads it: rows top to bottom.
struct Chart : RgbImage {
  Pixel at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Chart readChart(const fs::path& file) {
  std::optional<RgbImage> image = readPngFile(file);
  if (!image) {
    ADD_FAILURE() << file << ": libpng cannot read it";
    return {};
  }
  return {std::move(*image)};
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

/// Grey, as the restart lines are drawn, or its blend with white.
bool grey(const Pixel& p) { return !tinted(p) && p.g >= 100 && p.g < 250; }

/// The envelope's band colour, the series colour laid over white at 35%.
bool banded(const Pixel& p) { return p.r == 250 && p.g == 197 && p.b == 199; }

/// The axis lines: the column of the Y axis line (the longest run of ink down the left half),
/// its lowest row, and the row of the X axis line (the longest run of ink across the bottom
/// half) with its last column.
struct Axes {
  int yColumn = -1, yBottom = -1, xRow = -1, xRight = -1;
};

/// The longest run of pixels passing the test along a line of `count` pixels, and where it
/// ends.
template <typename At>
std::pair<int, int> longestRun(int count, At at) {
  int best = 0, bestEnd = -1, run = 0;
  for (int i = 0; i < count; ++i) {
    run = inked(at(i)) ? run + 1 : 0;
    if (run > best) best = run, bestEnd = i;
  }
  return {best, bestEnd};
}

Axes findAxes(const Chart& chart) {
  Axes axes;
  int best = 0;
  for (int x = 0; x < chart.width / 2; ++x) {
    const auto [run, end] = longestRun(chart.height, [&](int y) { return chart.at(x, y); });
    if (run > best) best = run, axes.yColumn = x, axes.yBottom = end;
  }
  best = 0;
  for (int y = chart.height / 2; y < chart.height; ++y) {
    const auto [run, end] = longestRun(chart.width, [&](int x) { return chart.at(x, y); });
    if (run > best) best = run, axes.xRow = y, axes.xRight = end;
  }
  return axes;
}

/// The lowest row at which a major tick mark of the Y axis stands: ink 3 pixels left of the
/// tick marks' reach from the axis line (minor ones are half as long).
int lowestMajorYTick(const Chart& chart, const Axes& axes) {
  int lowest = -1;
  for (int y = 0; y < chart.height; ++y) {
    if (inked(chart.at(axes.yColumn - 9, y))) lowest = y;
  }
  return lowest;
}

/// The columns in which grey dashes run down most of the rows given: at least `dashes` of
/// them, apart.
std::vector<int> dashedColumns(const Chart& chart, int top, int bottom, int dashes) {
  std::vector<int> columns;
  for (int x = 0; x < chart.width; ++x) {
    int starts = 0;
    bool before = false;
    for (int y = top; y <= bottom; ++y) {
      const bool now = grey(chart.at(x, y));
      starts += now && !before ? 1 : 0;
      before = now;
    }
    if (starts >= dashes) columns.push_back(x);
  }
  return columns;
}

class ChartReadingTest : public ::testing::Test {
 protected:
  ToolOutcome runOn(const std::string& log, std::vector<std::string> options) {
    writeFile(work.path() / "replay.log", log);
    options.push_back("replay.log");
    return run(options);
  }
  ToolOutcome run(const std::vector<std::string>& arguments) {
    return runToolProcess({.arguments = arguments,
                           .workingDirectory = work.path(),
                           .environment = {{"PPM_FONT_PATH", std::nullopt}}});
  }
  /// The bundled example: 30 windows, counts 128 to 263, a restart into window 17.
  ToolOutcome runOnExample(std::vector<std::string> options) {
    options.push_back((sourceDirectory() / "examples" / "replay.log").string());
    return run(options);
  }
  Chart chart() { return readChart(work.path() / "ppm.png"); }

  TemporaryDirectory work;
};

/// `count` records in each window, one second apart; none where the count is 0.
std::string logOfCounts(const std::vector<int>& counts) {
  std::string log;
  for (size_t window = 0; window < counts.size(); ++window)
    for (int i = 0; i < counts[window]; ++i)
      log += std::to_string(static_cast<int64_t>(window) * 60'000'000'000 +
                            int64_t{i} * 1'000'000'000) +
             ",r\n";
  return log;
}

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

// Among several logs, the windows beyond 2^53 of a later log are counted from the same origin
// as the others, whether the logs before it are empty or all below 2^53: its line and the X
// axis's labels are drawn as for the log alone.
TEST_F(ChartReadingTest, WindowsBeyond2To53OfALaterLogAreDrawnToo) {
  writeFile(work.path() / "empty.log", "");
  writeFile(work.path() / "small.log", "0,a\n1,b\n5,c\n");
  writeFile(work.path() / "epoch.log",
            "1736000000000000001,a\n1736000000000000002,b\n1736000000000000002,c\n"
            "1736000000000049000,d\n");
  // The second series' colour, orange (230, 159, 0), or its blend with white.
  const auto orange = [](const Pixel& p) { return p.r > p.g && p.g > p.b && p.r - p.b > 60; };
  for (const char* before : {"empty.log", "small.log"}) {
    const ToolOutcome outcome = run({"-q", "-w", "1ns", "--legend", "none", before, "epoch.log"});
    ASSERT_EQ(outcome.exitStatus, 0) << before << ": " << outcome.standardError;
    const Chart png = chart();
    ASSERT_EQ(png.width, 384);
    // The line and its markers across the data area, and tick labels under the X axis line.
    EXPECT_GT(countWithin(png, 80, 30, 380, 300, orange), 200) << before;
    EXPECT_GT(countWithin(png, 80, 350, 380, 362, inked), 100) << before;
  }
}

// From zero: the lowest major tick of the Y axis, 0, stands at the axis line's bottom end;
// otherwise the axis starts at the smallest count, 128, below any major tick.
TEST_F(ChartReadingTest, YMinimumZeroPutsTheFirstTickAtTheAxisEnd) {
  for (const bool fromZero : {true, false}) {
    SCOPED_TRACE(fromZero ? "--ymin 0" : "the data's range");
    const ToolOutcome outcome = runOnExample(
        fromZero ? std::vector<std::string>{"-q", "--ymin", "0"} : std::vector<std::string>{"-q"});
    ASSERT_EQ(outcome.exitStatus, 0);
    const Chart png = chart();
    const Axes axes = findAxes(png);
    ASSERT_GE(axes.yColumn, 9);
    const int tick = lowestMajorYTick(png, axes);
    if (fromZero) {
      EXPECT_NEAR(tick, axes.yBottom, 1);
    } else {
      EXPECT_LT(tick, axes.yBottom - 10);
    }
  }
}

// A count of 0 has no place on a logarithmic axis: the line breaks around the empty window,
// where the linear axis draws its dip.
TEST_F(ChartReadingTest, LogarithmicAxisBreaksTheLineAtCountsOfZero) {
  const std::string log = logOfCounts({10, 10, 10, 10, 10, 0, 10, 10, 10, 10, 10});
  for (const bool logarithmic : {true, false}) {
    SCOPED_TRACE(logarithmic ? "--log-y" : "linear");
    std::vector<std::string> options{"-q", "--zeros", "--legend", "none"};
    if (logarithmic) options.push_back("--log-y");
    ASSERT_EQ(runOn(log, options).exitStatus, 0);
    const Chart png = chart();
    int left = png.width, right = -1;
    for (int x = 0; x < png.width; ++x) {
      if (countWithin(png, x, 0, x, png.height - 1, tinted) > 0) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    const int middle = (left + right) / 2;  // window 5
    const int around = countWithin(png, middle - 3, 0, middle + 3, png.height - 1, tinted);
    if (logarithmic) {
      EXPECT_EQ(around, 0);
    } else {
      EXPECT_GT(around, 10);
    }
  }
}

// A thin dashed grey line at the restart's window, 17 (the spike, whose ring is the highest
// point), down the data area; the legend gains its row and sample.
TEST_F(ChartReadingTest, RestartsAreDashedLinesAtTheirWindows) {
  ASSERT_EQ(runOnExample({"-q", "--restarts"}).exitStatus, 0);
  const Chart png = chart();
  const Axes axes = findAxes(png);
  const std::vector<int> columns = dashedColumns(png, 30, axes.xRow - 10, 30);
  ASSERT_FALSE(columns.empty());
  // The centre of the highest ring: the middle of the tinted pixels of its top row.
  int top = 0;
  while (top < png.height && countWithin(png, 0, top, png.width - 1, top, tinted) == 0) ++top;
  int sum = 0, count = 0;
  for (int x = 0; x < png.width; ++x) {
    if (tinted(png.at(x, top))) sum += x, ++count;
  }
  ASSERT_GT(count, 0);
  EXPECT_LE(columns.back() - columns.front(), 1);
  EXPECT_NEAR(columns.front(), sum / count, 1);
  // The legend's sample: a short grey dash in the thumbnail at the right edge.
  EXPECT_GT(countWithin(png, png.width - 27, axes.xRow - 50, png.width - 1, axes.xRow, grey), 0);

  // Without the option: no grey dashes at all.
  ASSERT_EQ(runOnExample({"-q"}).exitStatus, 0);
  EXPECT_TRUE(dashedColumns(chart(), 30, axes.xRow - 10, 30).empty());
}

// Several logs: the restarts of every log are marked, and the option composes with the others.
TEST_F(ChartReadingTest, RestartsOfEveryLogWithTheOtherOptions) {
  writeFile(work.path() / "b.log",
            logOfCounts({5, 6, 7, 8, 9}) + "START,\n" + logOfCounts({5, 5, 5, 5, 5, 5, 5, 5}));
  const std::string example = (sourceDirectory() / "examples" / "replay.log").string();
  ASSERT_EQ(run({"-q", "--restarts", "--ymin", "0", "--legend", "outside", "--zeros", "--size",
                 "1200x400", example, "b.log"})
                .exitStatus,
            0);
  const Chart png = chart();
  ASSERT_EQ(png.width, 1200);
  std::vector<int> columns = dashedColumns(png, 30, findAxes(png).xRow - 10, 30);
  columns.erase(
      std::unique(columns.begin(), columns.end(), [](int a, int b) { return b - a <= 1; }),
      columns.end());
  EXPECT_EQ(columns.size(), 2u);  // windows 17 and 4
}

// Outside, the legend stands right of the data area, beyond the X axis line's end; inside, it
// stands over the data area's corner.
TEST_F(ChartReadingTest, LegendOutsideStandsRightOfTheDataArea) {
  for (const std::string placement : {"outside", "inside", "none"}) {
    SCOPED_TRACE(placement);
    ASSERT_EQ(runOnExample({"-q", "--legend", placement}).exitStatus, 0);
    const Chart png = chart();
    const Axes axes = findAxes(png);
    ASSERT_GT(axes.xRight, 0);
    const int beyond = countWithin(png, axes.xRight + 2, 0, png.width - 1, axes.xRow - 2, inked);
    // The legend's text "UAT" ends a thumbnail and a space before the right edge.
    const int legendText =
        countWithin(png, png.width - 80, axes.xRow - 18, png.width - 28, axes.xRow - 2, inked);
    if (placement == "outside") {
      EXPECT_GT(beyond, 50);
      EXPECT_LT(axes.xRight, png.width - 40);
    } else {
      EXPECT_EQ(beyond, 0);
    }
    EXPECT_EQ(legendText > 0, placement != "none");
  }
}

// More windows than pixel columns: bands in the lighter colour and the line of the means, the
// legend's sample a band too; with few windows the chart is the chart without the option.
TEST_F(ChartReadingTest, EnvelopeDrawsDenseSeriesAsBands) {
  std::vector<int> counts;
  uint32_t state = 7;
  for (int i = 0; i < 20'000; ++i) {
    state = state * 1103515245u + 12345u;
    counts.push_back(1 + static_cast<int>((state >> 16) % 5));
  }
  ASSERT_EQ(runOn(logOfCounts(counts), {"-q", "--envelope"}).exitStatus, 0);
  const Chart png = chart();
  const Axes axes = findAxes(png);
  EXPECT_GT(countWithin(png, 0, 0, png.width - 1, png.height - 1, banded), 20'000);
  EXPECT_GT(countWithin(png, png.width - 27, axes.xRow - 20, png.width - 1, axes.xRow, banded), 0);

  ASSERT_EQ(runOnExample({"-q"}).exitStatus, 0);
  const std::string plain = readFile(work.path() / "ppm.png");
  ASSERT_EQ(runOnExample({"-q", "--envelope"}).exitStatus, 0);
  EXPECT_EQ(readFile(work.path() / "ppm.png"), plain);
}

}  // namespace
