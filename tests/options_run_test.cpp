// The options through the whole program: what each changes in the output, the window widths
// from one nanosecond to the largest, the empty windows of --zeros and where the chart goes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

// Two records in window 0, one in window 1, a restart, one more in window 1 and one in window
// 5 (a minute after the restart's window 1, four minutes on).
const std::string kLog =
    "0,a\n30000000000,b\n70000000000,c\nSTART,\n10000000000,d\n250000000000,e\n";
const std::string kListing = "0, 2\n1, 2\n5, 1\n";
const std::string kProgress = "ppm=2\nppm=0\n";

ToolOutcome runIn(const fs::path& work, const std::vector<std::string>& arguments) {
  return runToolProcess({.arguments = arguments,
                         .workingDirectory = work,
                         .environment = {{"PPM_FONT_PATH", std::nullopt}}});
}

/// The width and height in a PNG file's header, or 0 by 0 when it is none.
std::pair<unsigned, unsigned> pngSize(const fs::path& file) {
  const std::string bytes = fs::exists(file) ? readFile(file) : "";
  if (bytes.size() < 24 || !bytes.starts_with("\x89PNG\r\n\x1a\n")) return {0, 0};
  const auto u32 = [&](size_t at) {
    unsigned v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {u32(16), u32(20)};
}

TEST(OptionsRun, EachOptionAloneAndTogether) {
  struct Case {
    std::vector<std::string> arguments;  // "LOG" stands for the log
    std::string output;
    std::string chart;  // the file that must hold the chart; no ppm.png besides it
    unsigned width = 384, height = 384;
  };
  const Case cases[] = {
      {{"LOG"}, kProgress + kListing, "ppm.png"},
      {{"-q", "LOG"}, kListing, "ppm.png"},
      {{"LOG", "--quiet"}, kListing, "ppm.png"},
      {{"--zeros", "LOG"}, kProgress + "0, 2\n1, 2\n2, 0\n3, 0\n4, 0\n5, 1\n", "ppm.png"},
      {{"--no-markers", "LOG"}, kProgress + kListing, "ppm.png"},
      {{"--title", "Requests", "--xlabel=minutes", "--ylabel", "", "--name", "app1", "LOG"},
       kProgress + kListing,
       "ppm.png"},
      {{"--size", "200x150", "LOG"}, kProgress + kListing, "ppm.png", 200, 150},
      {{"-o", "charts/rate.png", "LOG"}, kProgress + kListing, "charts/rate.png"},
      {{"-oRATE.PNG", "LOG"}, kProgress + kListing, "RATE.PNG"},
      {{"LOG", "--output", "charts/rate.png"}, kProgress + kListing, "charts/rate.png"},
      // Half-minute windows: 0 s, 30 s and 70 s in windows 0, 1 and 2; the restart keeps window
      // 2, 10 s after it lands there too, and 250 s in 2 + 8.
      {{"-w", "30s", "LOG"}, "ppm=1\nppm=1\nppm=0\n0, 1\n1, 1\n2, 2\n10, 1\n", "ppm.png"},
      // Two-minute windows: everything before the restart in window 0, the offset stays 0.
      {{"-qw2min", "--zeros", "--size", "300x200", "-o", "w.png", "--", "LOG"},
       "0, 4\n1, 0\n2, 1\n",
       "w.png",
       300,
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    TemporaryDirectory work;
    writeFile(work.path() / "replay.log", kLog);
    fs::create_directory(work.path() / "charts");
    std::vector<std::string> arguments = c.arguments;
    for (std::string& word : arguments) {
      if (word == "LOG") word = "replay.log";
    }
    const ToolOutcome outcome = runIn(work.path(), arguments);
    EXPECT_EQ(outcome.standardOutput, c.output);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(pngSize(work.path() / c.chart), std::make_pair(c.width, c.height));
    if (c.chart != "ppm.png") {
      EXPECT_FALSE(fs::exists(work.path() / "ppm.png"));
    }
  }
}

/// Each width against the listing of one log with restarts and the extreme ticks, whose windows
/// wrap around at the narrowest width: the arithmetic must hold (the sanitized build checks it)
/// for every width from one nanosecond to the largest.
TEST(OptionsRun, WindowWidthsFromOneNanosecondToTheLargest) {
  const std::string log =
      "0,a\n1,b\n999999999,c\n1000000000,d\n3600000000000,e\nSTART,\n5,f\n-1,g\n"
      "9223372036854775807,h\n-9223372036854775808,i\nSTART,\n9223372036854775807,j\n";
  struct Case {
    std::string width;
    std::string output;
  };
  const Case cases[] = {
      {"1ns",
       "ppm=1\nppm=0\nppm=1\nppm=0\nppm=0\nppm=0\nppm=0\nppm=1\nppm=0\n"
       "-9223368436854775809, 1\n-9223368436854775808, 1\n0, 1\n1, 1\n999999999, 1\n"
       "1000000000, 1\n3599999999999, 2\n3600000000000, 1\n3600000000005, 1\n"},
      {"1s",
       "ppm=3\nppm=0\nppm=0\nppm=0\nppm=0\n"
       "-9223368436, 1\n0, 3\n1, 1\n3600, 4\n9223375636, 1\n"},
      {"1min",
       "ppm=0\nppm=0\nppm=0\nppm=0\n"
       "-153722807, 1\n0, 4\n60, 4\n153722927, 1\n"},
      {"1h", "ppm=4\nppm=0\nppm=0\nppm=4\n-2562046, 1\n0, 4\n1, 4\n2562048, 1\n"},
      {"106751d", "ppm=7\nppm=0\nppm=1\n-1, 1\n0, 8\n1, 1\n"},
      {"9223372036854775807ns", "ppm=7\nppm=0\nppm=1\n-1, 1\n0, 8\n1, 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    TemporaryDirectory work;
    writeFile(work.path() / "replay.log", log);
    const ToolOutcome outcome = runIn(work.path(), {"--window", c.width, "replay.log"});
    EXPECT_EQ(outcome.standardOutput, c.output);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.exitStatus, 0);
  }
}

TEST(OptionsRun, ZerosFillGapsAndNegativeWindows) {
  TemporaryDirectory work;
  writeFile(work.path() / "replay.log", "-120000000000,a\n60000000000,b\n60000000001,c\n");
  ToolOutcome outcome = runIn(work.path(), {"--zeros", "replay.log"});
  EXPECT_EQ(outcome.standardOutput, "ppm=0\nppm=0\n-2, 1\n-1, 0\n0, 0\n1, 2\n");
  EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(OptionsRun, ZerosBeyondTheLimitAreAFailureAndNoChart) {
  // Windows 0 and 10,000,002: 10,000,001 windows between them have no records.
  TemporaryDirectory work;
  writeFile(work.path() / "ppm.png", "an older chart");
  writeFile(work.path() / "replay.log", "0,a\n600000120000000000,b\n");
  ToolOutcome outcome = runIn(work.path(), {"--zeros", "replay.log"});
  EXPECT_EQ(outcome.standardOutput, "ppm=0\n");
  EXPECT_EQ(outcome.standardError,
            "ppm: error: --zeros would list 10000001 windows without records (at most "
            "10000000)\n");
  EXPECT_EQ(outcome.exitStatus, 2);
  EXPECT_EQ(readFile(work.path() / "ppm.png"), "an older chart");
  // The extreme ticks at one nanosecond: nearly 2^64 windows, counted without overflowing.
  writeFile(work.path() / "replay.log", "-9223372036854775808,a\n9223372036854775807,b\n");
  outcome = runIn(work.path(), {"--zeros", "-q", "-w1ns", "replay.log"});
  EXPECT_EQ(outcome.standardError,
            "ppm: error: --zeros would list 18446744073709551614 windows without records (at "
            "most 10000000)\n");
  EXPECT_EQ(outcome.exitStatus, 2);
}

TEST(OptionsRun, ChartThatCannotBeWrittenWhereAskedStopsAfterTheListing) {
  struct Case {
    std::string output;
    std::string error;
  };
  const Case cases[] = {
      {"missing/rate.png", "open missing/rate.png: no such file or directory"},
      {"charts.png", "open charts.png: is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TemporaryDirectory work;
    writeFile(work.path() / "replay.log", kLog);
    fs::create_directory(work.path() / "charts.png");
    const ToolOutcome outcome = runIn(work.path(), {"-o", c.output, "replay.log"});
    EXPECT_EQ(outcome.standardOutput, kProgress + kListing);
    EXPECT_EQ(outcome.standardError, "ppm: error: " + c.error + "\n");
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_FALSE(fs::exists(work.path() / "ppm.png"));
  }
}

/// The chart of the example log, run in a fresh directory with the arguments before the log.
std::string exampleChart(std::vector<std::string> arguments, const std::string& chart = "ppm.png") {
  TemporaryDirectory work;
  const fs::path examples = sourceDirectory() / "examples";
  arguments.push_back((examples / "replay.log").string());
  const ToolOutcome outcome = runIn(work.path(), arguments);
  EXPECT_EQ(outcome.standardOutput, readFile(examples / "replay.stdout"));
  EXPECT_EQ(outcome.exitStatus, 0);
  return fs::exists(work.path() / chart) ? readFile(work.path() / chart) : "";
}

TEST(OptionsRun, DefaultsGivenExplicitlyDrawTheBundledExampleChart) {
  const std::string example = readFile(sourceDirectory() / "docs" / "example.png");
  EXPECT_TRUE(exampleChart({}) == example) << "the default run's chart is docs/example.png";
  EXPECT_TRUE(
      exampleChart({"-w", "60s", "--size", "384x384", "--title", "Vandrel PPM vs. Time", "--xlabel",
                    "1 min intervals", "--ylabel", "PPM", "--name", "UAT", "-o", "chart.PNG"},
                   "chart.PNG") == example);
  EXPECT_FALSE(exampleChart({"--no-markers"}) == example);
  EXPECT_FALSE(exampleChart({"--title", "Vandrel PPM vs. Time "}) == example);
}

/// The chart of the example log at the window width, with the further arguments.
std::string exampleChartAt(const std::string& width, std::vector<std::string> arguments) {
  TemporaryDirectory work;
  arguments.insert(arguments.end(),
                   {"-q", "-w", width, (sourceDirectory() / "examples" / "replay.log").string()});
  const ToolOutcome outcome = runIn(work.path(), arguments);
  EXPECT_EQ(outcome.exitStatus, 0);
  return fs::exists(work.path() / "ppm.png") ? readFile(work.path() / "ppm.png") : "";
}

TEST(OptionsRun, OtherWidthsNameTheWidthInTheAxisLabels) {
  struct Case {
    std::string width, xLabel, yLabel;
  };
  for (const Case& c : {Case{"10s", "10 s intervals", "records per 10 s"},
                        Case{"3600s", "1 h intervals", "records per 1 h"},
                        Case{"1500ms", "1500 ms intervals", "records per 1500 ms"},
                        Case{"14d", "14 d intervals", "records per 14 d"}}) {
    SCOPED_TRACE(c.width);
    const std::string derived = exampleChartAt(c.width, {});
    EXPECT_TRUE(derived == exampleChartAt(c.width, {"--xlabel", c.xLabel, "--ylabel", c.yLabel}));
    EXPECT_FALSE(derived == exampleChartAt(c.width, {"--xlabel", "1 min intervals"}));
    EXPECT_FALSE(derived == exampleChartAt(c.width, {"--ylabel", "PPM"}));
  }
}

}  // namespace
