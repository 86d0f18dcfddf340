/*
 * Runs the built ppm tool as a child process on correct, wrong and unusual command lines, and
 * compares its standard output, standard error and exit status with exact texts. The expectations
 * separate three outcomes: status 0 for a run that did its work, 1 for a missing argument, a usage
 * error or a log that cannot be opened, and 2 for a read or write that fails later. A log that
 * cannot be opened is reported on standard output, while usage errors and later failures go to
 * standard error. Tests that watch the chart run in a temporary directory and look at ppm.png
 * after the tool has ended, either for its absence or for its old content.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

// This text is no PNG image, so a chart written over it cannot compare equal to it.
const std::string kUntouched = "an older chart";

/// A working directory holding an older ppm.png, which a failed run must leave as it was.
struct WorkWithOldChart {
  // The member is built before the constructor's body runs, so the directory exists by the time
  // the old chart is written into it.
  TemporaryDirectory directory;
  WorkWithOldChart() { writeFile(directory.path() / "ppm.png", kUntouched); }
  fs::path path() const { return directory.path(); }
  // Reads the file anew at each call, so it must be called after the tool has ended to show what
  // the run left behind.
  std::string chart() const { return readFile(directory.path() / "ppm.png"); }
};

// The usage line repeats word zero as given, directories included, and goes to standard output
// even though the status is 1.
TEST(CommandLine, NoArgumentPrintsUsageWithWordZero) {
  // The directory starts without a chart, so the mere existence of ppm.png at the end would show
  // that one was drawn.
  TemporaryDirectory work;
  ToolOutcome outcome =
      runToolProcess({.word0 = "some/where/ppm", .workingDirectory = work.path()});
  EXPECT_EQ(outcome.standardOutput, "some/where/ppm <replay log>\n");
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_FALSE(fs::exists(work.path() / "ppm.png"));
}

// The message holds the path once in quotes from the tool and once bare within the text of the
// failed open.
TEST(CommandLine, OpenFailureNamesThePathTwiceAndEndsWithStatusOne) {
  struct Case {
    std::string argument;
    std::string line;
  };
  // An empty argument still counts as a path: it gives an open failure with nothing between the
  // quotes, not the usage line. "./-x" does not begin with a dash, so it is opened and not parsed
  // as an option.
  const Case cases[] = {
      {"missing.log", "error opening 'missing.log': open missing.log: no such file or directory\n"},
      {"", "error opening '': open : no such file or directory\n"},
      {"./-x", "error opening './-x': open ./-x: no such file or directory\n"},
      {"no/such/dir/x.log",
       "error opening 'no/such/dir/x.log': open no/such/dir/x.log: no such file or directory\n"},
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps a chart damaged by one case from failing the next ones.
    WorkWithOldChart work;
    ToolOutcome outcome =
        runToolProcess({.arguments = {c.argument}, .workingDirectory = work.path()});
    EXPECT_EQ(outcome.standardOutput, c.line);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.exitStatus, 1) << c.argument;
    EXPECT_EQ(work.chart(), kUntouched);
  }
}

TEST(CommandLine, UnreadableLogGivesPermissionDenied) {
  TemporaryDirectory work;
  // Another user must be able to enter the directory to reach the log. With mode 755 the refusal
  // comes from the log's own mode, not from the directory above it.
  fs::permissions(work.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  fs::path log = work.path() / "locked.log";
  writeFile(log, "0,a\n");
  // The mode is taken away only after the content is written, since an ordinary user could not
  // open the file for writing afterwards.
  fs::permissions(log, fs::perms::none);

  ToolInvocation invocation{.arguments = {log.string()}, .workingDirectory = work.path()};
  if (geteuid() == 0) {
    // Root reads a mode-000 file regardless, so the tool runs as nobody.
    const fs::path setpriv = "/usr/bin/setpriv";
    if (!fs::exists(setpriv)) GTEST_SKIP() << "running as root without setpriv to drop privileges";
    // 65534 is the usual number of the user nobody. Clearing the supplementary groups as well
    // keeps the tool from holding on to root's group rights.
    const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> words = asNobody;
    // The tool's command follows setpriv's options, so setpriv drops its privileges and then
    // executes these words.
    for (const std::string& word : toolCommand(builtTool())) words.push_back(word);
    // A trial run without a log should end with status 1, as the usage line does. Another status
    // means that nobody cannot start the tool, for example because its build directory is closed
    // to other users, and the real check would then tell nothing about the log.
    ToolOutcome probe = runToolProcess(
        {.executable = setpriv, .arguments = words, .workingDirectory = work.path()});
    if (probe.exitStatus != 1)
      GTEST_SKIP() << "the built tool cannot be run as nobody: " << probe.standardError;
    invocation.executable = setpriv;
    invocation.arguments = words;
    // The log comes last, after the tool's own words, so that it becomes the tool's argument and
    // not one of setpriv's.
    invocation.arguments.push_back(log.string());
  }
  ToolOutcome outcome = runToolProcess(invocation);
  EXPECT_EQ(outcome.standardOutput,
            "error opening '" + log.string() + "': open " + log.string() + ": permission denied\n");
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_FALSE(fs::exists(work.path() / "ppm.png"));
}

// Opening a directory for reading succeeds on Linux and only the read fails. The error therefore
// appears on standard error with status 2, unlike the open failures above.
TEST(CommandLine, DirectoryAsLogStopsAtTheFirstRead) {
  WorkWithOldChart work;
  fs::path directory = work.path() / "logs";
  fs::create_directory(directory);
  ToolOutcome outcome =
      runToolProcess({.arguments = {directory.string()}, .workingDirectory = work.path()});
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError, "ppm: error: read " + directory.string() + ": is a directory\n");
  EXPECT_EQ(outcome.exitStatus, 2);
  EXPECT_EQ(work.chart(), kUntouched);
}

TEST(CommandLine, HelpListsEveryOptionAndVersionNamesTheRelease) {
  // "--he" is a shortened "--help", accepted because no other option begins that way.
  for (const std::string option : {"-h", "--help", "--he"}) {
    WorkWithOldChart work;
    // No replay.log exists in the directory, so status 0 also shows that help ends the run before
    // any log is opened.
    ToolOutcome outcome = runToolProcess(
        {.arguments = {option, "replay.log"}, .word0 = "bin/ppm", .workingDirectory = work.path()});
    EXPECT_TRUE(outcome.standardOutput.starts_with("bin/ppm <replay log>\n")) << option;
    for (const char* topic :
         {"standard input", "gzip", "ppm.png", "PPM_FONT_PATH", "Exit status", "-o, --output FILE",
          "-w, --window WIDTH", "--size WxH", "--title TEXT", "--xlabel TEXT", "--ylabel TEXT",
          "--name TEXT", "-q, --quiet", "--zeros", "--no-markers", "-h, --help", "--version",
          "ppm -w 10s -o rate.png --size 1200x400 app.log.gz"})
      EXPECT_NE(outcome.standardOutput.find(topic), std::string::npos) << topic;
    // zstd logs are read only by a build that found libzstd.
    EXPECT_EQ(outcome.standardOutput.find("zstd") != std::string::npos, PPM_HAVE_ZSTD == 1);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(work.chart(), kUntouched);
  }
  ToolOutcome version = runToolProcess({.arguments = {"--version"}});
  // The macro must expand to a string literal, because the compiler joins it with the literals on
  // either side.
  EXPECT_EQ(version.standardOutput, "ppm " PPM_TEST_VERSION "\n");
  EXPECT_EQ(version.exitStatus, 0);
}

// Printing the text is the whole job of these options, so losing it must not end with status 0.
TEST(CommandLine, HelpOrVersionThatCannotBeWrittenIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const std::string option : {"--help", "--version"}) {
    ToolOutcome outcome = runToolProcess({.arguments = {option}, .inChild = [] {
                                            // Opening /dev/full succeeds but every write to it
                                            // fails with "no space left on device". Putting it in
                                            // place of standard output in the child leaves the
                                            // test's own output alone.
                                            int full = open("/dev/full", O_WRONLY);
                                            dup2(full, STDOUT_FILENO);
                                            close(full);
                                          }});
    EXPECT_EQ(outcome.standardError, "ppm: error: write standard output: no space left on device\n")
        << option;
    EXPECT_EQ(outcome.exitStatus, 2) << option;
  }
}

// Each case has one faulty command line and the exact complaint, which repeats the offending value
// as typed.
TEST(CommandLine, UsageErrorsSayWhatIsWrongAndOpenNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // after "ppm: error: "
  };
  // The window limits come from 63 bits of nanoseconds, 9223372036854775807. A day has
  // 86400000000000 of them, so 106751 whole days fit and 106752 do not; for hours the last fitting
  // number is 2562047. Shortened options are reported by their full name, "--out" as "--output",
  // and "--n" is refused because two options begin with it. In "-qx" the letters are separate
  // options, and only x is unknown. The byte e9 ends its text in the middle of a UTF-8 sequence,
  // and c0 af is an overlong form.
  const Case cases[] = {
      {{"-x", "replay.log"}, "unknown option '-x'"},
      {{"replay.log", "-qx"}, "unknown option '-x'"},
      {{"--helpful", "replay.log"}, "unknown option '--helpful'"},
      {{"--n", "replay.log"}, "ambiguous option '--n' (--name or --no-markers)"},
      {{"replay.log", "--quiet=yes"}, "option '--quiet' takes no value"},
      {{"replay.log", "-o"}, "option '-o' needs a value"},
      {{"replay.log", "--out"}, "option '--output' needs a value"},
      {{"--window", "0s", "replay.log"}, "invalid window width '0s' (must be above 0)"},
      {{"-w0000min", "replay.log"}, "invalid window width '0000min' (must be above 0)"},
      {{"--window=10parsecs", "replay.log"},
       "invalid window width '10parsecs' (a whole number and a unit: ns, us, ms, s, min, h or d)"},
      {{"-w", "10", "replay.log"},
       "invalid window width '10' (a whole number and a unit: ns, us, ms, s, min, h or d)"},
      {{"-w", "-5s", "replay.log"},
       "invalid window width '-5s' (a whole number and a unit: ns, us, ms, s, min, h or d)"},
      {{"-w", "1.5s", "replay.log"},
       "invalid window width '1.5s' (a whole number and a unit: ns, us, ms, s, min, h or d)"},
      {{"-w", "10 s", "replay.log"},
       "invalid window width '10 s' (a whole number and a unit: ns, us, ms, s, min, h or d)"},
      {{"-w", "9223372036854775808ns", "replay.log"},
       "window width '9223372036854775808ns' too large (at most 9223372036854775807ns; in "
       "nanoseconds it must fit 63 bits)"},
      {{"-w", "106752d", "replay.log"},
       "window width '106752d' too large (at most 106751d; in nanoseconds it must fit 63 bits)"},
      {{"-w", "99999999999999999999999h", "replay.log"},
       "window width '99999999999999999999999h' too large (at most 2562047h; in nanoseconds it "
       "must fit 63 bits)"},
      {{"--size", "99999x1", "replay.log"},
       "invalid size '99999x1' (WIDTHxHEIGHT in pixels, each from 128 to 4096)"},
      {{"--size=127x400", "replay.log"},
       "invalid size '127x400' (WIDTHxHEIGHT in pixels, each from 128 to 4096)"},
      {{"--size", "400x4097", "replay.log"},
       "invalid size '400x4097' (WIDTHxHEIGHT in pixels, each from 128 to 4096)"},
      {{"--size", "400", "replay.log"},
       "invalid size '400' (WIDTHxHEIGHT in pixels, each from 128 to 4096)"},
      {{"--size", "+400x400", "replay.log"},
       "invalid size '+400x400' (WIDTHxHEIGHT in pixels, each from 128 to 4096)"},
      {{"-o", "", "replay.log"}, "--output: the file name is empty"},
      {{"-o", "rate.gif", "replay.log"},
       "--output 'rate.gif': the chart's file name must end in .png, .svg or .pdf"},
      {{"-o-", "replay.log"}, "--output '-': the chart's file name must end in .png, .svg or .pdf"},
      {{"--output=png", "replay.log"},
       "--output 'png': the chart's file name must end in .png, .svg or .pdf"},
      {{"-o", "charts.png/", "replay.log"},
       "--output 'charts.png/': the chart's file name must end in .png, .svg or .pdf"},
      {{"--threads", "0", "replay.log"},
       "invalid thread count '0' (a whole number from 1 to 1024)"},
      {{"--threads=1025", "replay.log"},
       "invalid thread count '1025' (a whole number from 1 to 1024)"},
      {{"--threads", "-2", "replay.log"},
       "invalid thread count '-2' (a whole number from 1 to 1024)"},
      {{"--title", "caf\xe9", "replay.log"}, "--title: the text is not valid UTF-8"},
      {{"--name=\xc0\xaf", "replay.log"}, "--name: the text is not valid UTF-8"},
      {{"--ymin", "abc", "replay.log"},
       "invalid value 'abc' of --ymin (a decimal number, such as 0 or 2.5e3)"},
      {{"--ymax=", "replay.log"},
       "invalid value '' of --ymax (a decimal number, such as 0 or 2.5e3)"},
      {{"--ymin", "0x10", "replay.log"},
       "invalid value '0x10' of --ymin (a decimal number, such as 0 or 2.5e3)"},
      {{"--ymin", "inf", "replay.log"},
       "invalid value 'inf' of --ymin (a decimal number, such as 0 or 2.5e3)"},
      {{"--ymax", "1e300", "replay.log"},
       "value '1e300' of --ymax out of range (at most 9007199254740991 in magnitude)"},
      {{"--ymin", "5", "--ymax", "3", "replay.log"}, "--ymin 5 must be below --ymax 3"},
      {{"--ymax=2.5", "--ymin=2.5", "replay.log"}, "--ymin 2.5 must be below --ymax 2.5"},
      {{"--log-y", "--ymin", "0", "replay.log"}, "--ymin 0 must be above 0 with --log-y"},
      {{"--ymax", "-1", "replay.log", "--log-y"}, "--ymax -1 must be above 0 with --log-y"},
      {{"--legend", "left", "replay.log"},
       "invalid value 'left' of --legend (inside, outside or none)"},
      {{"replay.log", "--legend"}, "option '--legend' needs a value"},
      {{"--envelope=yes", "replay.log"}, "option '--envelope' takes no value"},
      // The first bad word decides, even before --help.
      {{"--bad", "--help"}, "unknown option '--bad'"},
  };
  for (const Case& c : cases) {
    WorkWithOldChart work;
    // The log is valid and present, so a run that overlooked the error would have something to
    // list and chart, and the checks below would notice.
    writeFile(work.path() / "replay.log", "0,a\n");
    ToolOutcome outcome =
        runToolProcess({.arguments = c.arguments, .workingDirectory = work.path()});
    // The complaint is followed by a second line pointing to the help, and nothing else may reach
    // standard error.
    EXPECT_EQ(outcome.standardError, "ppm: error: " + c.error + "\nTry 'ppm --help'.\n");
    EXPECT_EQ(outcome.standardOutput, "") << c.error;
    EXPECT_EQ(outcome.exitStatus, 1) << c.error;
    EXPECT_EQ(work.chart(), kUntouched) << c.error;
  }
}

TEST(CommandLine, FilesNamedLikeOptionsAreReadByTheirPathOrAfterDoubleDash) {
  // "-" alone is standard input; a file of that name, or of an option's name, is reached by a
  // path that does not look like one, or after "--".
  for (const std::string name : {"-", "--help", "--version", "-h", "-x"}) {
    // Each name is tried in both spellings, first as "./--help" and then as "--" followed by
    // "--help".
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"./" + name}, std::vector<std::string>{"--", name}}) {
      if (name == "-" && arguments[0] == "--") continue;  // "-" stays standard input
      TemporaryDirectory work;
      // The two records lie 60000000000 nanoseconds apart, which is one minute, so they fall into
      // windows 0 and 1 with one record each.
      writeFile(work.path() / name, "0,x\n60000000000,y\n");
      // Standard input carries a different log with a single record, so a tool that read the pipe
      // in place of the file would not print the expected listing.
      ToolOutcome outcome = runToolProcess({.arguments = arguments,
                                            .workingDirectory = work.path(),
                                            .standardInput = "120000000000,from the pipe\n"});
      EXPECT_EQ(outcome.standardOutput, "ppm=1\n0, 1\n1, 1\n") << name;
      EXPECT_EQ(outcome.exitStatus, 0);
    }
  }
}

// One log that cannot be opened fails the whole run, whatever its place among the arguments.
TEST(CommandLine, EveryWordThatIsNoOptionNamesALog) {
  TemporaryDirectory work;
  writeFile(work.path() / "a.log", "0,x\n60000000000,y\n");
  const std::string missing =
      "error opening 'missing.log': open missing.log: no such file or directory\n";
  ToolOutcome outcome =
      runToolProcess({.arguments = {"a.log", "missing.log"}, .workingDirectory = work.path()});
  // The error is all that is printed: the readable a.log before it gets no listing.
  EXPECT_EQ(outcome.standardOutput, missing);
  EXPECT_EQ(outcome.exitStatus, 1);
  // An option after the logs is an option; after "--" it is a path like the others.
  outcome =
      runToolProcess({.arguments = {"a.log", "--", "--help"}, .workingDirectory = work.path()});
  EXPECT_EQ(outcome.standardOutput,
            "error opening '--help': open --help: no such file or directory\n");
  // Without "--" the same word is the help option again, even after a log that exists.
  outcome = runToolProcess({.arguments = {"a.log", "--help"}, .workingDirectory = work.path()});
  EXPECT_TRUE(outcome.standardOutput.find("--window WIDTH") != std::string::npos);
  EXPECT_EQ(outcome.exitStatus, 0);
}

}  // namespace
