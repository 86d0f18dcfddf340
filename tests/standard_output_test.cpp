// How the whole program writes its standard output: each line at once, and the broken-pipe
// rule (the tenth write in a row to a closed pipe ends the process by SIGPIPE, blocked or not).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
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

  ToolInvocation throughShell{.executable = "/bin/sh",
                              .arguments = {"-c", "exec \"$@\" replay.log >/dev/full", "sh"},
                              .word0 = "sh",
                              .workingDirectory = work.path()};
  for (const std::string& word : toolCommand(builtTool())) throughShell.arguments.push_back(word);
  ToolOutcome full = runToolProcess(throughShell);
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
    ToolInvocation throughShell{
        .executable = "/bin/sh",
        .arguments = {"-c", std::string("exec \"$@\" replay.log ") + run.redirection, "sh"},
        .word0 = "sh",
        .workingDirectory = work.path()};
    for (const std::string& word : toolCommand(builtTool())) throughShell.arguments.push_back(word);
    ToolOutcome outcome = runToolProcess(throughShell);
    EXPECT_EQ(outcome.exitStatus, run.exitStatus);
    EXPECT_EQ(outcome.standardError, run.standardError);
    EXPECT_TRUE(readFile(work.path() / "ppm.png") == chart) << "not the chart of the kept run";
  }
}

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
  std::string records = "0,a\n60000000000,b\n";
  ASSERT_EQ(write(writer, records.data(), records.size()), static_cast<ssize_t>(records.size()));

  // The progress line must arrive while the log is still open.
  std::string seen;
  while (seen.size() < 6) {
    pollfd ready{output[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 20'000), 1) << "no progress line while the log was open";
    char buffer[64];
    ssize_t count = read(output[0], buffer, sizeof buffer);
    ASSERT_GT(count, 0);
    seen.append(buffer, static_cast<size_t>(count));
  }
  EXPECT_EQ(seen, "ppm=1\n");

  close(writer);
  char buffer[256];
  for (ssize_t count; (count = read(output[0], buffer, sizeof buffer)) > 0;)
    seen.append(buffer, static_cast<size_t>(count));
  close(output[0]);
  int status = waitFor(child);
  guard.waited = true;
  EXPECT_EQ(seen, "ppm=1\n0, 1\n1, 1\n");
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
