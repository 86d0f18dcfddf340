// The user's files are never the price of a mistyped command: a chart's name of another format,
// a chart file that is the log or standard output's file, a chart file that the system takes
// only part of, and a standard output that takes nothing. Each case leaves every file that
// existed before it byte for byte as it was, and says what went wrong.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kLog = "0,a\n60000000000,b\n";
const std::string kRefusedName =
    "the chart's file name must end in .png, .svg or .pdf\nTry 'ppm --help'.\n";
const std::string kFull = "ppm: error: write standard output: no space left on device\n";

/// The contents of every file in the directory, links followed, by name.
std::map<std::string, std::string> filesIn(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (fs::is_regular_file(entry.path())) files[entry.path().filename()] = readFile(entry.path());
  }
  return files;
}

struct Case {
  const char* setup;   ///< shell commands run before the tool, in the working directory
  const char* script;  ///< the tool's run
  std::string error;   ///< its standard error
  int exitStatus;
  bool readsLog = false;  ///< the case needs the log read (the chart is written after it)
  bool limitFileSize = false;
};

const Case kCases[] = {
    // The chart's name is judged before anything is opened.
    {"", "exec \"$@\" -q app.log -o app.log", "ppm: error: --output 'app.log': " + kRefusedName, 1},
    {"", "exec \"$@\" -o rate.jpg big.log.bz2", "ppm: error: --output 'rate.jpg': " + kRefusedName,
     1},
    {"", "exec \"$@\" -o- app.log", "ppm: error: --output '-': " + kRefusedName, 1},
    {"", "exec \"$@\" -o= app.log", "ppm: error: --output '=': " + kRefusedName, 1},
    {"", "exec \"$@\" app.log -o .png > /dev/null", "", 0, true},
    // A chart file that is the log, by a link, a hard link, its own name or standard input.
    {"ln -s app.log l.png", "exec \"$@\" app.log -o l.png",
     "ppm: error: l.png: chart file is the log\n", 1},
    {"mkdir d && ln -s ../l.png d/l.png && ln -s app.log l.png", "exec \"$@\" app.log -o d/l.png",
     "ppm: error: d/l.png: chart file is the log\n", 1},
    {"ln app.log h.png", "exec \"$@\" app.log -o h.png",
     "ppm: error: h.png: chart file is the log\n", 1},
    {"ln -s app.log l.svg", "exec \"$@\" app.log -o l.svg",
     "ppm: error: l.svg: chart file is the log\n", 1},
    {"", "exec \"$@\" ppm.png", "ppm: error: ppm.png: chart file is the log\n", 1},
    {"", "exec \"$@\" - -o ppm.png < ppm.png", "ppm: error: ppm.png: chart file is the log\n", 1},
    // A chart file that is standard output's file, or its pipe.
    {"", "exec \"$@\" app.log -o ppm.png >> ppm.png",
     "ppm: error: ppm.png: chart file is standard output\n", 1},
    {"ln -s /dev/stdout s.png", "exec \"$@\" app.log -o s.png",  // the test's pipe
     "ppm: error: s.png: chart file is standard output\n", 1},
    {"ln -s /proc/self/fd/1 s.png && echo kept > out.txt",
     "exec \"$@\" app.log -o s.png >> out.txt",
     "ppm: error: s.png: chart file is standard output\n", 1},
    // A chart file that takes only part of what it is given names itself.
    {"", "exec \"$@\" app.log -o rate.png > /dev/null",
     "ppm: error: write rate.png: file too large\n", 2, true, true},
    {"", "exec \"$@\" app.log -o rate.svg > /dev/null",
     "ppm: error: write rate.svg: file too large\n", 2, true, true},
    {"", "exec \"$@\" app.log -o rate.PDF > /dev/null",
     "ppm: error: write rate.PDF: file too large\n", 2, true, true},
    // A standard output that takes nothing.
    {"", "exec \"$@\" missing.log > /dev/full", kFull, 2},
    {"", "exec \"$@\" > /dev/full", kFull, 2},
};

TEST(ChartFile, RefusalsLeaveEveryFileAsItWas) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    TemporaryDirectory work;
    writeFile(work.path() / "app.log", kLog);
    writeFile(work.path() / "ppm.png", "an older chart");
    if (*c.setup != '\0') {
      ASSERT_EQ(runToolScript(work.path(), c.setup).exitStatus, 0);
    }
    const std::map<std::string, std::string> before = filesIn(work.path());

    const ToolOutcome outcome = runToolScript(work.path(), c.script, [&c] {
      if (!c.limitFileSize) return;
      const rlimit limit{1000, 1000};  // inside the chart's first write of 4096 bytes
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(outcome.standardError, c.error);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    std::map<std::string, std::string> after = filesIn(work.path());
    for (const auto& [name, bytes] : before)
      EXPECT_TRUE(after[name] == bytes) << name << " changed";
  }
}

// Proof that a refused run reads nothing of its log: the log is a FIFO that holds its bytes
// before the tool starts, and still holds them all after it ended.
TEST(ChartFile, RefusalsReadNothingOfTheLog) {
  for (const Case& c : kCases) {
    if (c.readsLog || c.exitStatus == 0) continue;
    SCOPED_TRACE(c.script);
    TemporaryDirectory work;
    ASSERT_EQ(mkfifo((work.path() / "app.log").c_str(), 0600), 0);
    writeFile(work.path() / "ppm.png", "an older chart");
    if (*c.setup != '\0') {
      ASSERT_EQ(runToolScript(work.path(), c.setup).exitStatus, 0);
    }
    // Open for reading and writing: the tool's open does not wait, and the bytes wait in it.
    const int fifo = open((work.path() / "app.log").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(write(fifo, kLog.data(), kLog.size()), static_cast<ssize_t>(kLog.size()));

    const ToolOutcome outcome = runToolScript(work.path(), c.script);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    char left[64];
    EXPECT_EQ(read(fifo, left, sizeof left), static_cast<ssize_t>(kLog.size()));
    close(fifo);
  }
}

}  // namespace
