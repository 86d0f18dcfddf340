// The time options through the whole program: the values refused before anything is read,
// windows whose times the labels cannot show, the spark line's times, and the listing, which
// stays window numbers.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

// Starts the built tool in the given directory with PPM_FONT_PATH removed and TZ fixed, so the
// settings of whoever runs the tests can't change the result. Berlin as the default zone gives an
// offset (+01:00 in winter, +02:00 in summer) and clock changes to try.
ToolOutcome runIn(const fs::path& work, const std::vector<std::string>& arguments,
                  const std::string& zone = "Europe/Berlin") {
  return runToolProcess({.arguments = arguments,
                         .workingDirectory = work,
                         .environment = {{"PPM_FONT_PATH", std::nullopt}, {"TZ", zone}}});
}

TEST(TimeAxisRun, BadValuesAreUsageErrorsBeforeAnythingIsRead) {
  // Ends the messages for values that can't be parsed. A well-formed time that is out of range,
  // skipped or repeated gets its own message without this list.
  const std::string forms =
      " (2026-03-01T09:00:00Z, 2026-03-01T09:00:00+01:00, 2026-03-01 09:00 in the labels' zone, "
      "@SECONDS of Unix time, or epoch)";
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // In Berlin 02:00 becomes 03:00 on 2026-03-29, so 02:30 is missing; on 2026-10-25 03:00 becomes
  // 02:00, so 02:30 comes first at +02:00 and again at +01:00. The pair --start and --elapsed
  // stands here in both orders because the refusal must not depend on which comes first.
  const Case cases[] = {
      {{"--start", "yesterday"}, "invalid start time 'yesterday'" + forms},
      {{"--start=2026-02-30T00:00Z"}, "invalid start time '2026-02-30T00:00Z'" + forms},
      {{"--start", "@1e12"}, "invalid start time '@1e12'" + forms},
      {{"--start", "@-99999999999"}, "start time '@-99999999999' lies outside the years 1 to 9999"},
      {{"--start", "epoch", "--elapsed"}, "--start and --elapsed exclude each other"},
      {{"--elapsed", "--start", "epoch"}, "--start and --elapsed exclude each other"},
      {{"--utc"}, "--utc needs --start"},
      {{"--elapsed", "--utc"}, "--utc needs --start"},
      {{"--time-format", "%H"}, "--time-format needs --start"},
      {{"--start", "epoch", "--time-format="}, "--time-format: the format is empty"},
      {{"--start", "epoch", "--time-format", "\xff"}, "--time-format: the text is not valid UTF-8"},
      {{"--start", "2026-03-29 02:30"},
       "start time '2026-03-29 02:30' does not exist in the local zone: a clock change skips it"},
      {{"--start", "2026-10-25 02:30"},
       "start time '2026-10-25 02:30' occurs twice in the local zone, a clock change repeats it: "
       "add its offset, +02:00 or +01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    TemporaryDirectory work;
    // Stands for the result of an earlier run; a refused command line may neither truncate nor
    // replace it.
    writeFile(work.path() / "ppm.png", "an older chart");
    std::vector<std::string> arguments = c.arguments;
    arguments.emplace_back("missing.log");  // not even opened
    const ToolOutcome outcome = runIn(work.path(), arguments);
    EXPECT_EQ(outcome.standardOutput, "");
    EXPECT_EQ(outcome.standardError, "ppm: error: " + c.error + "\nTry 'ppm --help'.\n");
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(readFile(work.path() / "ppm.png"), "an older chart");
  }
  // In UTC the repeated local time is just a time.
  TemporaryDirectory work;
  writeFile(work.path() / "replay.log", "0,a\n");
  // TZ is still Europe/Berlin here, so --utc alone makes the time unambiguous.
  EXPECT_EQ(runIn(work.path(), {"--start", "2026-10-25 02:30", "--utc", "replay.log"}).exitStatus,
            0);
}

TEST(TimeAxisRun, WindowsBeyondTheLabelsStopBeforeTheListing) {
  struct Case {
    std::vector<std::string> options;
    std::string log;
    std::string error;
  };
  // The window number is the tick divided by the window width: 6311520000000000000 ns / 60 s =
  // 105192000, and -1000000000 ns / 1 s = -1. In the second case the line sits at tick 1, but its
  // window begins at tick 0, and that beginning is the time refused.
  const Case cases[] = {
      // 200 years of nanoseconds after 9900: the year 10100.
      {{"--start", "9900-01-01T00:00:00Z"},
       "0,a\n6311520000000000000,b\n",
       "the time of window 105192000 (1 min windows from --start 9900-01-01T00:00:00Z) lies "
       "outside the years 1 to 9999"},
      // Tick 0 itself, an hour before year 1 in UTC, the labels' zone.
      {{"--start", "0001-01-01T00:00:00+01:00"},
       "1,a\n",
       "the time of window 0 (1 min windows from --start 0001-01-01T00:00:00+01:00) lies "
       "outside the years 1 to 9999"},
      // A window before the first minute of year 1.
      {{"--start", "0001-01-01T00:00:00Z", "-w", "1s"},
       "0,a\n-1000000000,b\n",
       "the time of window -1 (1 s windows from --start 0001-01-01T00:00:00Z) lies outside the "
       "years 1 to 9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TemporaryDirectory work;
    writeFile(work.path() / "replay.log", c.log);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-q", "replay.log"});
    // With UTC as the labels' zone, no local offset moves the times across the limits of years 1
    // and 9999.
    const ToolOutcome outcome = runIn(work.path(), arguments, "UTC");
    EXPECT_EQ(outcome.standardOutput, "");
    EXPECT_EQ(outcome.standardError, "ppm: error: " + c.error + "\n");
    // Status 2 without the "Try" hint tells this failure, which depends on the log's contents,
    // from a usage error with status 1.
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_FALSE(fs::exists(work.path() / "ppm.png"));
  }
}

TEST(TimeAxisRun, ListingStaysWindowNumbersAndTheSparkLineNamesTimes) {
  TemporaryDirectory work;
  // Ticks are nanoseconds: with 1 min windows the four lines fall into windows 0, 1, 1 and 5. The
  // empty windows 2 to 4 don't appear in the listing.
  writeFile(work.path() / "replay.log", "0,a\n60000000000,b\n60000000001,c\n300000000000,d\n");
  struct Case {
    std::vector<std::string> options;
    std::string first, last;
  };
  // Window 5 begins 300 s after the start, hence the five minutes between first and last. The
  // start's odd seconds or fraction carry over to the window times: the 1 h window begins at
  // 09:00:30, not on the hour, and holds all four lines, so both ends name the same time.
  const Case cases[] = {
      {{"--start", "2026-03-01T09:00:00Z"}, "2026-03-01 10:00", "2026-03-01 10:05"},
      {{"--start", "2026-03-01T09:00:00Z", "--utc"}, "2026-03-01 09:00", "2026-03-01 09:05"},
      {{"--start", "@1772355600.25", "--utc"}, "2026-03-01 09:00:00.25", "2026-03-01 09:05:00.25"},
      {{"--start", "2026-03-01T09:00:30Z", "--utc", "-w", "1h"},
       "2026-03-01 09:00:30",
       "2026-03-01 09:00:30"},
      {{"--elapsed"}, "0:00", "0:05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-q", "--spark=always", "replay.log"});
    const ToolOutcome outcome = runToolProcess(
        {.arguments = arguments,
         .workingDirectory = work.path(),
         .environment = {
             {"PPM_FONT_PATH", std::nullopt}, {"TZ", "Europe/Berlin"}, {"LC_ALL", "C.UTF-8"}}});
    EXPECT_EQ(outcome.exitStatus, 0);
    // The case is recognised by its last option, so "1h" must stay at the end of its list.
    const bool oneWindow = c.options.back() == "1h";
    EXPECT_EQ(outcome.standardOutput, oneWindow ? "0, 4\n" : "0, 1\n1, 2\n5, 1\n");
    // Drops the first line of standard error to reach the times below it. Without a newline, npos
    // + 1 wraps to 0 and the whole text is checked.
    const std::string under = outcome.standardError.substr(outcome.standardError.find('\n') + 1);
    EXPECT_TRUE(under.starts_with(c.first)) << under;
    EXPECT_TRUE(under.ends_with(c.last + "\n")) << under;
  }
}

}  // namespace
