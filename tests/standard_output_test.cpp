// How the whole program writes its standard output: the same bytes to a terminal (each line at
// once), a file or a pipe (lines gathered), each line before the run waits for more of the log,
// and the broken-pipe rule (the tenth line in a row that a closed pipe fails to take ends the
// process by SIGPIPE, blocked or not).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

/// Starts the built tool on the log with `standardOutput` as its standard output and standard
/// error discarded, in `work`; with SIGPIPE blocked when `brokenPipeBlocked`, as a parent may
/// leave it.
pid_t startTool(const fs::path& log, int standardOutput, const fs::path& work,
                bool brokenPipeBlocked = false) {
  std::vector<std::string> words = toolCommand(builtTool());
  words.push_back(log.string());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(standardOutput, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    dup2(null, STDIN_FILENO);
    signal(SIGPIPE, SIG_DFL);
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    sigprocmask(brokenPipeBlocked ? SIG_BLOCK : SIG_UNBLOCK, &brokenPipe, nullptr);
    if (chdir(work.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

int waitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

/// Ends the started tool if a failed assertion leaves it waiting for its log.
struct StopUnlessWaited {
  pid_t child;
  bool waited = false;
  ~StopUnlessWaited() {
    if (waited) return;
    kill(child, SIGKILL);
    waitFor(child);
  }
};

/// The wait status of a run whose standard output is a pipe with its reading end closed.
int runIntoClosedPipe(const std::string& log, bool brokenPipeBlocked = false) {
  TemporaryDirectory work;
  writeFile(work.path() / "replay.log", log);
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  close(ends[0]);
  pid_t child = startTool(work.path() / "replay.log", ends[1], work.path(), brokenPipeBlocked);
  close(ends[1]);
  return waitFor(child);
}

std::string badTickLines(int count) {
  std::string log;
  for (int i = 0; i < count; ++i) log += "bad" + std::to_string(i) + ",x\n";
  return log;
}

TEST(StandardOutput, TenthFailedWriteToAClosedPipeEndsByBrokenPipe) {
  int status = runIntoClosedPipe(badTickLines(10));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);

  // Progress and listing lines count alike: 5 records in 5 windows make 4 + 5 writes, one
  // more bad tick the tenth.
  status = runIntoClosedPipe(
      "0,a\n60000000000,a\n120000000000,a\n180000000000,a\n240000000000,a\nx,y\n");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

// A blocked signal would stay pending, and the run go on to report success with every line
// lost.
TEST(StandardOutput, TenthFailedWriteEndsTheRunThoughTheParentBlockedBrokenPipe) {
  int status = runIntoClosedPipe(badTickLines(10), true);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

TEST(StandardOutput, NineFailedWritesDoNotEndTheRun) {
  for (const std::string& log :
       {badTickLines(9), std::string("0,a\n60000000000,a\n120000000000,a\n"
                                     "180000000000,a\n240000000000,a\n")}) {
    int status = runIntoClosedPipe(log);
    EXPECT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status);
  }
}

TEST(StandardOutput, LostOutputIsAFailureAfterTheChartIsWritten) {
  TemporaryDirectory work;
  writeFile(work.path() / "replay.log", "0,a\n60000000000,b\nx,y\n");
  ToolOutcome normal =
      runToolProcess({.arguments = {"replay.log"}, .workingDirectory = work.path()});
  ASSERT_EQ(normal.exitStatus, 0);
  const std::string chart = readFile(work.path() / "ppm.png");
  fs::remove(work.path() / "ppm.png");

  ToolOutcome full = runToolScript(work.path(), "exec \"$@\" replay.log >/dev/full");
  EXPECT_EQ(full.standardError, "ppm: error: write standard output: no space left on device\n");
  EXPECT_EQ(full.exitStatus, 2);
  EXPECT_TRUE(readFile(work.path() / "ppm.png") == chart);
}

// Output to /dev/null is skipped, not even formatted: the run must still count every kind of
// line as it does with its output kept, and /dev/null open for reading only must still fail.
TEST(StandardOutput, DevNullTakesTheOutputOfAWholeRun) {
  TemporaryDirectory work;
  writeFile(work.path() / "replay.log",
            "0,a\nx,bad\nS,bad\n 5,bad\n+60000000000,b\nno comma\nSTART,0\n7,c\n"
            "-3,d\n\x01"
            "120000000000,e\n\xc2\x85"
            "180000000000,f\n~,bad\n");
  ToolOutcome kept = runToolProcess({.arguments = {"replay.log"}, .workingDirectory = work.path()});
  ASSERT_EQ(kept.exitStatus, 0);
  ASSERT_NE(kept.standardOutput.find("invalid tick: ' 5'"), std::string::npos);
  const std::string chart = readFile(work.path() / "ppm.png");

  struct Case {
    const char* redirection;
    int exitStatus;
    const char* standardError;
  };
  for (Case run :
       {Case{">/dev/null", 0, ""}, Case{"1<>/dev/null", 0, ""},
        Case{"1</dev/null", 2, "ppm: error: write standard output: bad file descriptor\n"}}) {
    SCOPED_TRACE(run.redirection);
    fs::remove(work.path() / "ppm.png");
    ToolOutcome outcome =
        runToolScript(work.path(), std::string("exec \"$@\" replay.log ") + run.redirection);
    EXPECT_EQ(outcome.exitStatus, run.exitStatus);
    EXPECT_EQ(outcome.standardError, run.standardError);
    EXPECT_TRUE(readFile(work.path() / "ppm.png") == chart) << "not the chart of the kept run";
  }
}

// Each step of a log that grows shows its progress line before the next step is written: the
// lines gathered are written before the run waits for more of the log.
TEST(StandardOutput, ProgressLinesAppearWhileTheLogIsRead) {
  TemporaryDirectory work;
  fs::path fifo = work.path() / "live.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  pid_t child = startTool(fifo, output[1], work.path());
  close(output[1]);
  StopUnlessWaited guard{child};

  int writer = open(fifo.c_str(), O_WRONLY);  // waits for the tool to open its end
  ASSERT_GE(writer, 0);
  struct Step {
    std::string records;
    std::string lines;
  };
  for (const Step& step : {Step{"0,a\n60000000000,b\n", "ppm=1\n"},
                           Step{"60000000001,c\nbad,x\n", "invalid tick: 'bad'\n\n\nbad,x\n"},
                           Step{"120000000000,d\n", "ppm=2\n"}}) {
    SCOPED_TRACE(step.records);
    ASSERT_EQ(write(writer, step.records.data(), step.records.size()),
              static_cast<ssize_t>(step.records.size()));
    // The step's lines must arrive while the log is still open.
    std::string seen;
    while (seen.size() < step.lines.size()) {
      pollfd ready{output[0], POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, 20'000), 1) << "no line while the log was open";
      char buffer[64];
      ssize_t count = read(output[0], buffer, std::min(sizeof buffer, step.lines.size()));
      ASSERT_GT(count, 0);
      seen.append(buffer, static_cast<size_t>(count));
    }
    EXPECT_EQ(seen, step.lines);
  }

  close(writer);
  std::string seen;
  char buffer[256];
  for (ssize_t count; (count = read(output[0], buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<size_t>(count));
  close(output[0]);
  int status = waitFor(child);
  guard.waited = true;
  EXPECT_EQ(seen, "0, 1\n1, 2\n2, 1\n");
  EXPECT_TRUE(WIFEXITED(status));
}

/// A log of `windows` windows of one record each, with a bad tick every `badEvery` windows (0:
/// none): two output lines a window, and some longer ones.
std::string windowsLog(int windows, int badEvery = 0) {
  std::string log;
  for (int window = 0; window < windows; ++window) {
    log += std::to_string(int64_t{60'000'000'000} * window) + ",a\n";
    if (badEvery != 0 && window % badEvery == 0)
      log.append("x").append(std::to_string(window)).append(",bad\n");
  }
  return log;
}

/// Reads everything the descriptor gives until `size` bytes have come (or 60 s have passed).
std::string readUntil(int fd, size_t size) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (seen.size() < size && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 1000) != 1) continue;
    char buffer[65536];
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) break;
    seen.append(buffer, static_cast<size_t>(count));
  }
  return seen;
}

/// The run's standard output on a terminal of its own (a pseudo-terminal in raw mode, so that
/// line feeds stay as they are), where every line is written at once. `size` is how much it
/// prints.
std::string outputOnATerminal(const fs::path& log, const fs::path& work, size_t size) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(fcntl(master, F_SETFD, FD_CLOEXEC), 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(terminal, 0);
  termios raw{};
  EXPECT_EQ(tcgetattr(terminal, &raw), 0);
  cfmakeraw(&raw);
  EXPECT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
  pid_t child = startTool(log, terminal, work);
  close(terminal);
  std::string seen = readUntil(master, size);
  waitFor(child);
  close(master);
  return seen;
}

// The same bytes whatever standard output is: a file and a pipe take the lines gathered, a
// terminal each line at once. The logs cross the buffer's edges with short lines and with a
// line longer than the whole buffer.
TEST(StandardOutput, SameBytesToAFileAPipeAndATerminal) {
  const std::string longBadTick = std::string(100'000, 'y') + ",long\n";
  const std::string logs[] = {
      readFile(sourceDirectory() / "examples" / "replay.log"),
      windowsLog(30'000, 7),
      "0,a\n" + longBadTick + "60000000000,b\n" + windowsLog(9'000) + longBadTick,
      "0,a\r\nSTART\r\n5,b\r\n60000000000,c\r\n~,x\r\n",
  };
  for (const std::string& log : logs) {
    SCOPED_TRACE("a log of " + std::to_string(log.size()) + " bytes");
    TemporaryDirectory work;
    writeFile(work.path() / "replay.log", log);
    const ToolOutcome piped =
        runToolProcess({.arguments = {"replay.log"}, .workingDirectory = work.path()});
    ASSERT_EQ(piped.exitStatus, 0);

    const int file =
        open((work.path() / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    pid_t child = startTool(work.path() / "replay.log", file, work.path());
    close(file);
    EXPECT_EQ(waitFor(child), 0);
    EXPECT_TRUE(readFile(work.path() / "out") == piped.standardOutput) << "file differs";

    EXPECT_TRUE(outputOnATerminal(work.path() / "replay.log", work.path(),
                                  piped.standardOutput.size()) == piped.standardOutput)
        << "terminal differs";
  }
}

// A reader that takes part of the output and goes: the tool ends by SIGPIPE before its chart,
// as when every line was its own write, wherever the cut falls about the buffer's edges; a
// reader that takes it all leaves the run complete.
TEST(StandardOutput, ReaderThatStopsEarlyEndsTheRunByBrokenPipe) {
  TemporaryDirectory work;
  writeFile(work.path() / "replay.log", windowsLog(40'000));
  const ToolOutcome whole =
      runToolProcess({.arguments = {"replay.log"}, .workingDirectory = work.path()});
  ASSERT_EQ(whole.exitStatus, 0);
  const size_t total = whole.standardOutput.size();
  const size_t firstLine = whole.standardOutput.find('\n') + 1;
  ASSERT_GT(total, size_t{300'000});

  struct Case {
    size_t taken;
    bool brokenPipe;
  };
  for (Case c : {Case{firstLine, true}, Case{1, true}, Case{65535, true}, Case{65536, true},
                 Case{65537, true}, Case{131072, true}, Case{total, false}}) {
    SCOPED_TRACE("the reader takes " + std::to_string(c.taken) + " bytes");
    fs::remove(work.path() / "ppm.png");
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);  // the tool must not hold the reading end
    pid_t child = startTool(work.path() / "replay.log", ends[1], work.path());
    close(ends[1]);
    StopUnlessWaited guard{child};
    const std::string taken = readUntil(ends[0], c.taken);
    EXPECT_TRUE(taken.substr(0, c.taken) == whole.standardOutput.substr(0, c.taken));
    close(ends[0]);
    const int status = waitFor(child);
    guard.waited = true;
    EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE, c.brokenPipe);
    EXPECT_EQ(fs::exists(work.path() / "ppm.png"), !c.brokenPipe);
  }
}

// A termination in the middle of the reading: what reached the file is the output's start, in
// whole lines, and the signal ended the run.
TEST(StandardOutput, TerminationWritesTheLinesGatheredSoFar) {
  TemporaryDirectory work;
  writeFile(work.path() / "replay.log", windowsLog(1'000'000, 3));
  const ToolOutcome whole =
      runToolProcess({.arguments = {"replay.log"}, .workingDirectory = work.path()});
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const fs::path out = work.path() / "out";
    const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    pid_t child = startTool(work.path() / "replay.log", file, work.path());
    close(file);
    StopUnlessWaited guard{child};
    while (fs::file_size(out) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child, signal);
    const int status = waitFor(child);
    guard.waited = true;
    if (WIFEXITED(status)) continue;  // the run was done before the signal came
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
    const std::string written = readFile(out);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), '\n');
    EXPECT_TRUE(whole.standardOutput.starts_with(written)) << "not the output's start";
  }
}

}  // namespace
