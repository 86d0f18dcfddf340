#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kUntouched = "an older chart";

/// A working directory holding an older ppm.png, which a failed run must leave as it was.
struct WorkWithOldChart {
  TemporaryDirectory directory;
  WorkWithOldChart() { writeFile(directory.path() / "ppm.png", kUntouched); }
  fs::path path() const { return directory.path(); }
  std::string chart() const { return readFile(directory.path() / "ppm.png"); }
};

TEST(CommandLine, NoArgumentPrintsUsageWithWordZero) {
  TemporaryDirectory work;
  ToolOutcome outcome =
      runToolProcess({.word0 = "some/where/ppm", .workingDirectory = work.path()});
  EXPECT_EQ(outcome.standardOutput, "some/where/ppm <replay log>\n");
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_FALSE(fs::exists(work.path() / "ppm.png"));
}

TEST(CommandLine, OpenFailureNamesThePathTwiceAndEndsWithStatusOne) {
  struct Case {
    std::string argument;
    std::string line;
  };
  const Case cases[] = {
      {"missing.log", "error opening 'missing.log': open missing.log: no such file or directory\n"},
      {"", "error opening '': open : no such file or directory\n"},
      {"-x", "error opening '-x': open -x: no such file or directory\n"},
      {"--helpful", "error opening '--helpful': open --helpful: no such file or directory\n"},
      {"no/such/dir/x.log",
       "error opening 'no/such/dir/x.log': open no/such/dir/x.log: no such file or directory\n"},
  };
  for (const Case& c : cases) {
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
  fs::permissions(work.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  fs::path log = work.path() / "locked.log";
  writeFile(log, "0,a\n");
  fs::permissions(log, fs::perms::none);

  ToolInvocation invocation{.arguments = {log.string()}, .workingDirectory = work.path()};
  if (geteuid() == 0) {
    // Root reads a mode-000 file regardless, so the tool runs as nobody.
    const fs::path setpriv = "/usr/bin/setpriv";
    if (!fs::exists(setpriv)) GTEST_SKIP() << "running as root without setpriv to drop privileges";
    const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> words = asNobody;
    for (const std::string& word : toolCommand(builtTool())) words.push_back(word);
    ToolOutcome probe = runToolProcess(
        {.executable = setpriv, .arguments = words, .workingDirectory = work.path()});
    if (probe.exitStatus != 1)
      GTEST_SKIP() << "the built tool cannot be run as nobody: " << probe.standardError;
    invocation.executable = setpriv;
    invocation.arguments = words;
    invocation.arguments.push_back(log.string());
  }
  ToolOutcome outcome = runToolProcess(invocation);
  EXPECT_EQ(outcome.standardOutput,
            "error opening '" + log.string() + "': open " + log.string() + ": permission denied\n");
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_FALSE(fs::exists(work.path() / "ppm.png"));
}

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

TEST(CommandLine, HelpAndVersionAreTheOnlyOptions) {
  for (const std::string option : {"-h", "--help"}) {
    WorkWithOldChart work;
    ToolOutcome outcome = runToolProcess(
        {.arguments = {option, "replay.log"}, .word0 = "bin/ppm", .workingDirectory = work.path()});
    EXPECT_TRUE(outcome.standardOutput.starts_with("bin/ppm <replay log>\n")) << option;
    for (const char* topic : {"standard input", "gzip", "ppm.png", "PPM_FONT_PATH", "Exit status"})
      EXPECT_NE(outcome.standardOutput.find(topic), std::string::npos) << topic;
    // zstd logs are read only by a build that found libzstd.
    EXPECT_EQ(outcome.standardOutput.find("zstd") != std::string::npos, PPM_TEST_ZSTD == 1);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(work.chart(), kUntouched);
  }
  ToolOutcome version = runToolProcess({.arguments = {"--version"}});
  EXPECT_EQ(version.standardOutput, "ppm " PPM_TEST_VERSION "\n");
  EXPECT_EQ(version.exitStatus, 0);
}

TEST(CommandLine, FilesNamedLikeOptionsAreReadByTheirPath) {
  // "-" alone is standard input; a file of that name, or of an option's name, is reached by a
  // path that does not look like one.
  for (const std::string name : {"-", "--help", "--version", "-h"}) {
    TemporaryDirectory work;
    writeFile(work.path() / name, "0,x\n60000000000,y\n");
    ToolOutcome outcome = runToolProcess({.arguments = {"./" + name},
                                          .workingDirectory = work.path(),
                                          .standardInput = "120000000000,from the pipe\n"});
    EXPECT_EQ(outcome.standardOutput, "ppm=1\n0, 1\n1, 1\n") << name;
    EXPECT_EQ(outcome.exitStatus, 0);
  }
}

TEST(CommandLine, ArgumentsAfterTheFirstAreIgnored) {
  TemporaryDirectory work;
  writeFile(work.path() / "a.log", "0,x\n60000000000,y\n");
  ToolOutcome outcome = runToolProcess(
      {.arguments = {"a.log", "missing.log", "--help"}, .workingDirectory = work.path()});
  EXPECT_EQ(outcome.standardOutput, "ppm=1\n0, 1\n1, 1\n");
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
}

}  // namespace
