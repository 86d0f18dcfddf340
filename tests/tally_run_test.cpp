// The whole program on replay logs: what it prints for the lines of a log, in their order.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tool_process.h"

namespace {

// The log is named relative to the run's working directory, so the tool finds it there and leaves
// its chart there too.
ToolOutcome runOnLog(const std::string& log) {
  TemporaryDirectory work;
  writeFile(work.path() / "replay.log", log);
  return runToolProcess({.arguments = {"replay.log"}, .workingDirectory = work.path()});
}

TEST(TallyRun, PrintsReportsAndProgressInLogOrderThenTheListing) {
  ToolOutcome outcome = runOnLog(
      "START\n"  // no comma: ignored, no restart
      "0,a\n"
      "10000000000,b\r\n"
      "\t50000000000,c\n"
      "x1,bad\n"
      "70000000000,d\n"   // window 1: ppm=3
      "START,replay\n"    // offset 1
      "0,e\n"             // window 1 again
      "130000000000,f\n"  // window 3: ppm=0, window 2 has no records
      ",\n"
      "\n"
      "99,unterminated");  // no line feed: dropped
  // A progress line gives the count of the window just before the one entered: 130000000000 is
  // window 2, plus offset 1 makes 3, so it reports the empty window 2, not the two records of
  // window 1. A line with a comma but an empty tick is reported, while an empty line is ignored.
  EXPECT_EQ(outcome.standardOutput,
            "invalid tick: 'x1'\n\n\nx1,bad\n"
            "ppm=3\n"
            "ppm=0\n"
            "invalid tick: ''\n\n\n,\n"
            "0, 3\n"
            "1, 2\n"
            "3, 1\n");
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(TallyRun, EmptyLogPrintsNothing) {
  // Each log holds no countable record: nothing, lines without a comma, a lone restart, or an
  // unterminated line.
  for (const std::string log : {"", "\n\n", "START,\n", "no line feed at all,1"}) {
    ToolOutcome outcome = runOnLog(log);
    EXPECT_EQ(outcome.standardOutput, "") << log;
    EXPECT_EQ(outcome.exitStatus, 0);
  }
}

TEST(TallyRun, LongLinesAndNegativeTicks) {
  std::string fields(10'000, 'f');
  ToolOutcome outcome = runOnLog("-60000000000," + fields + "\n-1," + fields + "\n" +
                                 "120000000000," + fields + "\n");
  // Ticks divide toward zero, so -60000000000 falls in window -1 but -1 in window 0. The first
  // ppm=0 comes from leaving the starting window 0 for -1.
  EXPECT_EQ(outcome.standardOutput, "ppm=0\nppm=1\nppm=0\n-1, 1\n0, 1\n2, 1\n");
  EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(TallyRun, BundledExampleGivesItsRecordedOutput) {
  const std::filesystem::path examples = sourceDirectory() / "examples";
  TemporaryDirectory work;
  // Running in a temporary directory keeps the chart out of the source tree.
  ToolOutcome outcome = runToolProcess(
      {.arguments = {(examples / "replay.log").string()}, .workingDirectory = work.path()});
  EXPECT_EQ(outcome.standardOutput, readFile(examples / "replay.stdout"));
  EXPECT_EQ(outcome.exitStatus, 0);
}

}  // namespace
