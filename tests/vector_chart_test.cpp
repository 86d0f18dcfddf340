// The chart as SVG and PDF documents, from whole runs: each document passes the independent
// checkers (xmllint, qpdf, pdfinfo) and, drawn back by librsvg and poppler, shows what the
// run's own PNG shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "independent_readers.h"
#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

/// The records of the windows 0, 1, ... with the given counts.
std::string logOfCounts(const std::vector<int>& counts) {
  std::string log;
  for (size_t window = 0; window < counts.size(); ++window) {
    for (int i = 0; i < counts[window]; ++i) {
      log += std::to_string(window * 60'000'000'000 + static_cast<uint64_t>(i)) + ",r\n";
    }
  }
  return log;
}

std::vector<int> randomCounts(size_t windows) {
  std::mt19937 random(3);
  std::vector<int> counts;
  for (size_t i = 0; i < windows; ++i) counts.push_back(1 + static_cast<int>(random() % 5));
  return counts;
}

std::vector<int> zigzagCounts(size_t windows) {
  std::vector<int> counts;
  for (size_t i = 0; i < windows; ++i) counts.push_back(1 + static_cast<int>(i % 2));
  return counts;
}

struct ChartRun {
  const char* name;
  std::string log;
  std::vector<std::string> options;
};

std::vector<ChartRun> chartRuns() {
  return {
      {"example", readFile(sourceDirectory() / "examples" / "replay.log"), {}},
      {"random counts", logOfCounts(randomCounts(2000)), {}},
      {"zigzag, wide, texts to escape",
       logOfCounts(zigzagCounts(500)),
       {"--no-markers", "--size", "1200x400", "--title", "A & <b> \"c\"", "--name", "x<y"}},
      {"empty log", "", {"--size", "128x200"}},
  };
}

/// The page size that pdfinfo prints for a chart of the pixels: 0.75 points a pixel.
std::string pageSize(const RgbImage& png) {
  char text[64];
  std::snprintf(text, sizeof text, "Page size:       %g x %g pts", png.width * 0.75,
                png.height * 0.75);
  return text;
}

/// The differences allowed: a few levels. Poppler's rasteriser samples coverage in 17 levels
/// and widens lines thinner than a pixel to one, where librsvg and ppm compute the coverage
/// finely: a chart dense with slanted lines differs more there, by every pixel's rounding.
/// Text one pixel off, or rings three, exceeds them.
struct Tolerance {
  double mean, worstSquare;
};
constexpr Tolerance kSvg{3, 48}, kPdf{6, 64};

void expectDrawnAlike(const RgbImage& png, const fs::path& drawn, const Tolerance& tolerance) {
  const std::optional<RgbImage> image = readPngFile(drawn);
  ASSERT_TRUE(image) << drawn;
  ASSERT_EQ(image->width, png.width);
  ASSERT_EQ(image->height, png.height);
  const ImageDifference d = imageDifference(png, *image);
  EXPECT_LE(d.mean, tolerance.mean) << drawn;
  EXPECT_LE(d.worstSquare, tolerance.worstSquare) << drawn;
}

TEST(VectorChart, DocumentsPassTheirCheckersAndDrawAsThePngDoes) {
  for (const ChartRun& run : chartRuns()) {
    SCOPED_TRACE(run.name);
    TemporaryDirectory work;
    writeFile(work.path() / "app.log", run.log);
    std::string listing;
    for (const char* format : {"png", "svg", "pdf"}) {
      std::vector<std::string> arguments = run.options;
      arguments.insert(arguments.end(), {"-q", "-o", std::string("chart.") + format, "app.log"});
      const ToolOutcome outcome =
          runToolProcess({.arguments = arguments, .workingDirectory = work.path()});
      ASSERT_EQ(outcome.exitStatus, 0) << format << ": " << outcome.standardError;
      EXPECT_EQ(outcome.standardError, "");
      if (listing.empty()) listing = outcome.standardOutput;
      EXPECT_EQ(outcome.standardOutput, listing) << format;  // the format changes the file only
    }
    const std::optional<RgbImage> png = readPngFile(work.path() / "chart.png");
    ASSERT_TRUE(png);

    const fs::path svg = work.path() / "chart.svg";
    const ReaderOutcome xml = runReader("xmllint", {"--noout", svg.string()});
    EXPECT_EQ(xml.exitStatus, 0) << xml.output;
    const std::optional<std::string> svgDrawn = drawSvg(svg, work.path() / "svg.png");
    ASSERT_FALSE(svgDrawn) << *svgDrawn;
    expectDrawnAlike(*png, work.path() / "svg.png", kSvg);

    const fs::path pdf = work.path() / "chart.pdf";
    const ReaderOutcome checked = runReader("qpdf", {"--check", pdf.string()});
    EXPECT_EQ(checked.exitStatus, 0) << checked.output;
    EXPECT_NE(checked.output.find("No syntax or stream encoding errors"), std::string::npos)
        << checked.output;
    const ReaderOutcome info = runReader("pdfinfo", {pdf.string()});
    EXPECT_EQ(info.exitStatus, 0) << info.output;
    EXPECT_NE(info.output.find(pageSize(*png)), std::string::npos) << info.output;
    const std::optional<std::string> pdfDrawn = drawPdf(pdf, work.path() / "pdf.png");
    ASSERT_FALSE(pdfDrawn) << *pdfDrawn;
    expectDrawnAlike(*png, work.path() / "pdf.png", kPdf);
  }
}

}  // namespace
