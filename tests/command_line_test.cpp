#include <gtest/gtest.h>

#include "tool_process.h"

TEST(CommandLine, NoArgumentPrintsUsageWithWordZero) {
  TemporaryDirectory work;
  ToolOutcome outcome = runToolProcess({.word0 = "some/where/ppm", .workingDirectory = work.path()});
  EXPECT_EQ(outcome.standardOutput, "some/where/ppm <replay log>\n");
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_FALSE(std::filesystem::exists(work.path() / "ppm.png"));
}
