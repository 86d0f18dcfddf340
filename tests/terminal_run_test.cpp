// The whole program at a terminal: the progress line and the spark line on a real terminal,
// tmux's, in a detached session of a known width whose screen capture-pane reads back; and
// the same options where standard error is no terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

/// The word as one shell word.
std::string quoted(const std::string& word) {
  std::string result = "'";
  for (char c : word) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

std::string tool() { return quoted(builtTool().string()); }

/// The screen's lines, trailing blanks removed (as capture-pane gives them), and the empty
/// lines at the bottom dropped.
std::vector<std::string> screenLines(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream stream(screen);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

/// The characters of a UTF-8 line (each a string of its bytes).
std::vector<std::string> characters(const std::string& line) {
  std::vector<std::string> result;
  for (size_t i = 0; i < line.size();) {
    size_t length = 1;
    while (i + length < line.size() &&
           (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80)
      ++length;
    result.push_back(line.substr(i, length));
    i += length;
  }
  return result;
}

/// A tmux server of its own, with one detached session `columns` wide running the shell
/// command in `directory`; the command is followed by "[done <status>]" on the screen. The
/// server goes when the session object does.
class TerminalSession {
 public:
  TerminalSession(int columns, int rows, const std::string& command, const fs::path& directory)
      : socket_(directory_.path() / "tmux") {
    run({"new-session", "-d", "-s", "test", "-x", std::to_string(columns), "-y",
         std::to_string(rows), "-c", directory.string(),
         command + "; echo \"[done $?]\"; exec sleep 600"});
  }
  ~TerminalSession() { run({"kill-server"}, false); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  /// What the screen shows now.
  std::string screen() { return run({"capture-pane", "-p", "-t", "test"}); }

  void resize(int columns) { run({"resize-window", "-t", "test", "-x", std::to_string(columns)}); }

  /// Types the keys (tmux's names: "C-c" for Ctrl-C) into the terminal.
  void keys(const std::string& keys) { run({"send-keys", "-t", "test", keys}); }

  /// Waits until the screen satisfies `done` (at most 60 s: a sanitized build is slow), doing
  /// `meanwhile` between looks; gives the last screen.
  std::string waitFor(
      const std::function<bool(const std::string&)>& done,
      const std::function<void()>& meanwhile = [] {}) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    std::string shown;
    while (std::chrono::steady_clock::now() < deadline) {
      shown = screen();
      if (done(shown)) return shown;
      meanwhile();
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the screen never showed what was waited for; it shows:\n" << shown;
    return shown;
  }

  /// Waits for the command's end; gives the screen then.
  std::string waitForEnd() {
    return waitFor([](const std::string& s) { return s.find("[done ") != std::string::npos; });
  }

 private:
  std::string run(std::vector<std::string> words, bool mustSucceed = true) {
    static const std::optional<fs::path> tmux = findOnPath("tmux");
    if (!tmux) throw std::runtime_error("tmux is not installed (scripts/install-deps --test)");
    words.insert(words.begin(), {"-u", "-S", socket_.string(), "-f", "/dev/null"});
    ToolOutcome outcome = runToolProcess({.executable = *tmux,
                                          .arguments = words,
                                          .environment = {{"LANG", "C.UTF-8"},
                                                          {"LC_ALL", std::nullopt},
                                                          {"LC_CTYPE", std::nullopt},
                                                          {"TMUX", std::nullopt},
                                                          {"TERM", "xterm-256color"},
                                                          {"SHELL", "/bin/sh"}}});
    if (mustSucceed) {
      EXPECT_EQ(outcome.exitStatus, 0) << words[5] << ": " << outcome.standardError;
    }
    return outcome.standardOutput;
  }

  TemporaryDirectory directory_;
  fs::path socket_;
};

/// A shell command that writes `lines` records a tenth of a second apart, `perWindow` of them
/// in each of the windows 0, 1, ...
std::string slowRecords(int lines, int perWindow = 1) {
  return "i=0; while [ $i -lt " + std::to_string(lines) + " ]; do echo \"$((i / " +
         std::to_string(perWindow) + " * 60))000000000,slow\"; i=$((i + 1)); sleep 0.1; done";
}

bool showsRate(const std::string& screen) { return screen.find(" MB/s") != std::string::npos; }

TEST(ProgressAtATerminal, PipeShowsBytesAndRateAndLeavesNoTrace) {
  TemporaryDirectory work;
  TerminalSession session(80, 6, slowRecords(30) + " | " + tool() + " --progress -q - >/dev/null",
                          work.path());
  std::string shown = session.waitFor(showsRate);
  std::vector<std::string> lines = screenLines(shown);
  ASSERT_EQ(lines.size(), 1u) << shown;
  // A pipe has no size: the bytes read and the rate, no bar.
  EXPECT_TRUE(
      std::regex_match(lines[0], std::regex(R"(\d+ B  \d+\.\d{3} MB/s( avg \d+\.\d{3} MB/s)?)")))
      << lines[0];

  shown = session.waitForEnd();
  EXPECT_EQ(screenLines(shown), std::vector<std::string>{"[done 0]"}) << shown;
  EXPECT_TRUE(fs::exists(work.path() / "ppm.png"));
}

// The line is redrawn on a clock, not when a read returns: through a stall of two seconds
// after a burst, the recent rate on the screen falls while nothing is read.
TEST(ProgressAtATerminal, StalledPipeShowsItsRateFalling) {
  TemporaryDirectory work;
  TerminalSession session(
      100, 6, "(yes 0,a | head -c 1000000; sleep 2) | " + tool() + " --progress -q - >/dev/null",
      work.path());
  const std::regex recent(R"(([\d.]+) MB/s avg)");
  std::vector<double> rates;
  session.waitFor(
      [&](const std::string& screen) {
        std::smatch rate;
        if (std::regex_search(screen, rate, recent)) rates.push_back(std::stod(rate[1]));
        return screen.find("[done ") != std::string::npos;
      },
      [] { std::this_thread::sleep_for(90ms); });
  ASSERT_GE(rates.size(), 5u) << "the line was not redrawn through the stall";
  EXPECT_LT(rates.back(), *std::max_element(rates.begin(), rates.end()) * 0.7);
}

/// A log of `windows` windows, one record each.
std::string manyWindows(int windows) {
  std::string log;
  for (int i = 0; i < windows; ++i) log += std::to_string(i * 60'000'000'000LL) + ",record\n";
  return log;
}

/// Opens the FIFO for reading without waiting for its writer.
int openForReading(const fs::path& fifo) {
  int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return fd;
}

/// Reads up to `count` bytes of the FIFO that are there, without waiting.
void drain(int fd, size_t count) {
  char buffer[65536];
  while (count > 0) {
    ssize_t got = read(fd, buffer, std::min(count, sizeof buffer));
    if (got <= 0) return;
    count -= static_cast<size_t>(got);
  }
}

// The reading of a file is held back by its standard output, a FIFO that the test reads
// slowly: the bar can be watched while the terminal changes width.
TEST(ProgressAtATerminal, BarOfAFileFollowsTheWidthAndLeavesNoTrace) {
  TemporaryDirectory work;
  std::string log = manyWindows(40'000);
  writeFile(work.path() / "app.log", log);
  fs::path fifo = work.path() / "out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TerminalSession session(100, 6, tool() + " --progress app.log > out.fifo", work.path());
  int output = openForReading(fifo);
  auto slowly = [&] { drain(output, 2048); };

  std::regex bar(
      R"(([\d.]+)/(\d+) kB \[=*>? *\] +\d+% \d+\.\d+ MB/s( avg \d+\.\d+ MB/s)? ETA [-\d:]+)");
  auto showsBar = [&](const std::string& s) {
    std::vector<std::string> lines = screenLines(s);
    return lines.size() == 1 && std::regex_match(lines[0], bar);
  };
  std::string shown = session.waitFor(showsBar, slowly);
  std::vector<std::string> lines = screenLines(shown);
  ASSERT_EQ(lines.size(), 1u) << shown;
  EXPECT_EQ(lines[0].size(), 97u) << lines[0];  // all but the last column and two for "^C"
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(lines[0], parts, bar));
  EXPECT_EQ(parts[2], std::to_string(log.size() / 1000));

  // Under 40 columns the percentage alone.
  session.resize(30);
  shown = session.waitFor(
      [](const std::string& s) {
        std::vector<std::string> l = screenLines(s);
        return l.size() == 1 && std::regex_match(l[0], std::regex(R"( *\d+%)"));
      },
      slowly);

  session.resize(120);
  shown = session.waitFor(
      [&](const std::string& s) {
        std::vector<std::string> l = screenLines(s);
        return !l.empty() && std::regex_match(l.back(), bar) && l.back().size() == 117;
      },
      slowly);

  shown =
      session.waitFor([](const std::string& s) { return s.find("[done ") != std::string::npos; },
                      [&] { drain(output, 1 << 20); });
  close(output);
  EXPECT_EQ(screenLines(shown).back(), "[done 0]") << shown;
  EXPECT_EQ(shown.find('%'), std::string::npos) << shown;
  EXPECT_EQ(shown.find("MB/s"), std::string::npos) << shown;
}

// Standard output on the same terminal: its lines stand where the progress line was.
TEST(ProgressAtATerminal, LinesOnStandardOutputEraseTheProgressLineFirst) {
  TemporaryDirectory work;
  TerminalSession session(80, 40, slowRecords(24, 4) + " | " + tool() + " --progress -",
                          work.path());
  std::string shown = session.waitFor(
      [](const std::string& s) { return s.find("ppm=4\n") != std::string::npos && showsRate(s); });
  shown = session.waitForEnd();
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) expected.push_back("ppm=4");
  for (int i = 0; i < 6; ++i) expected.push_back(std::to_string(i) + ", 4");
  expected.push_back("[done 0]");
  EXPECT_EQ(screenLines(shown), expected) << shown;
}

// Ended by a signal, the tool erases the line first.
TEST(ProgressAtATerminal, TerminationErasesTheProgressLine) {
  TemporaryDirectory work;
  TerminalSession session(80, 6,
                          slowRecords(600, 600) + " | " + tool() +
                              " --progress - >/dev/null & echo $! > ppm.pid; wait $!",
                          work.path());
  session.waitFor(showsRate);
  pid_t tool = std::stoi(readFile(work.path() / "ppm.pid"));
  ASSERT_EQ(kill(tool, SIGTERM), 0);
  std::string shown = session.waitForEnd();
  // The shell may say how its job ended; nothing of the progress line stays.
  EXPECT_EQ(screenLines(shown).back(), "[done 143]") << shown;
  EXPECT_EQ(shown.find("MB/s"), std::string::npos) << shown;
}

// Every signal that ends the run erases the line first: typed at the terminal (its "^C" or
// "^\\" echoed after the line, which must neither wrap nor stay) or sent from elsewhere. The
// shell keeps a handler of its own for the typed ones, so that it lives to say how the run
// ended; the tool, in the foreground, gets the signal with its default action.
TEST(ProgressAtATerminal, EverySignalThatEndsTheRunErasesTheLine) {
  struct Case {
    const char* keys;  ///< typed, or nullptr: sent by kill(2)
    int signal;
  };
  for (Case c : {Case{"C-c", SIGINT}, Case{"C-\\", SIGQUIT}, Case{nullptr, SIGTERM},
                 Case{nullptr, SIGHUP}}) {
    SCOPED_TRACE(c.signal);
    TemporaryDirectory work;
    // A file of known size read slowly: the bar fills all but the columns left free.
    writeFile(work.path() / "app.log", manyWindows(40'000));
    const fs::path fifo = work.path() / "out.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Typed keys signal the foreground; a job in the background would ignore them.
    const std::string run = tool() + " --progress app.log > out.fifo";
    TerminalSession session(60, 6,
                            "trap : INT QUIT; ulimit -c 0; " +
                                (c.keys != nullptr ? run : run + " & echo $! > ppm.pid; wait $!"),
                            work.path());
    const int output = openForReading(fifo);
    session.waitFor([](const std::string& s) { return s.find("ETA") != std::string::npos; },
                    [&] { drain(output, 512); });
    if (c.keys != nullptr) {
      session.keys(c.keys);
    } else {
      const pid_t tool = std::stoi(readFile(work.path() / "ppm.pid"));
      ASSERT_EQ(kill(tool, c.signal), 0);
    }
    const std::string shown = session.waitForEnd();
    close(output);
    EXPECT_EQ(screenLines(shown).back(), "[done " + std::to_string(128 + c.signal) + "]") << shown;
    EXPECT_EQ(shown.find("ETA"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('%'), std::string::npos) << shown;
  }
}

// A reader that goes: the tenth line it does not take ends the run by SIGPIPE, and the line
// is erased first (the records come a tenth of a second apart, so the line is drawn by then).
TEST(ProgressAtATerminal, BrokenPipeErasesTheLine) {
  TemporaryDirectory work;
  TerminalSession session(
      80, 6, slowRecords(40) + " | " + tool() + " --progress - | head -1 > /dev/null", work.path());
  session.waitFor(showsRate);
  const std::string shown = session.waitForEnd();
  EXPECT_EQ(screenLines(shown), std::vector<std::string>{"[done 0]"}) << shown;
}

// No width is too narrow: under 12 columns nothing is drawn, and at 12 the short form leaves
// the columns for the echo free, so that the line never wraps.
TEST(ProgressAtATerminal, NarrowTerminalsNeverWrap) {
  // "[done 0]" itself wraps on the narrowest.
  const auto ended = [](const std::string& screen) {
    return std::regex_search(screen, std::regex(R"(\[\n?d\n?o)"));
  };
  // The widths side by side, each in a terminal of its own.
  struct Width {
    Width(int width, const std::string& command)
        : columns(width), session(width, 12, command, work.path()) {}
    int columns;
    TemporaryDirectory work;
    TerminalSession session;
    bool done = false;
  };
  std::vector<std::unique_ptr<Width>> widths;
  for (int columns : {1, 4, 5, 11, 12, 200}) {
    widths.push_back(std::make_unique<Width>(
        columns, slowRecords(8) + " | " + tool() + " --progress -q - >/dev/null"));
  }
  for (int look = 0; look < 6; ++look) {
    std::this_thread::sleep_for(100ms);
    for (const auto& width : widths) {
      SCOPED_TRACE(width->columns);
      if (width->done) continue;
      const std::string screen = width->session.screen();
      width->done = ended(screen);
      if (width->done) continue;
      const std::vector<std::string> lines = screenLines(screen);
      EXPECT_LE(lines.size(), 1u) << screen;
      if (width->columns < 12) {
        EXPECT_TRUE(lines.empty()) << screen;
      }
      for (const std::string& line : lines)
        EXPECT_LE(line.size() + 3, size_t(width->columns)) << line;
    }
  }
  for (const auto& width : widths) {
    SCOPED_TRACE(width->columns);
    const std::string shown = width->session.waitFor(ended);
    EXPECT_EQ(shown.find(" B"), std::string::npos) << shown;
  }
}

// A failure reported on standard error starts on a clean line.
TEST(ProgressAtATerminal, AbnormalStopErasesTheProgressLineFirst) {
  TemporaryDirectory work;
  // The gzip magic, then nothing more for a while, then the end: cut compressed data.
  TerminalSession session(
      80, 6, "(printf '\\037\\213\\010'; sleep 1) | " + tool() + " --progress -", work.path());
  std::string shown = session.waitForEnd();
  std::vector<std::string> lines = screenLines(shown);
  ASSERT_EQ(lines.size(), 2u) << shown;
  EXPECT_TRUE(lines[0].starts_with("ppm: error: read -: ")) << shown;
  EXPECT_EQ(lines[1], "[done 2]");
}

/// The spark line of the bundled example at the width, and the line under it.
std::vector<std::string> exampleSpark(int columns, const std::string& locale = "C.UTF-8") {
  TemporaryDirectory work;
  fs::path log = sourceDirectory() / "examples" / "replay.log";
  TerminalSession session(
      columns, 10,
      "LANG=" + locale + " " + tool() + " --spark " + quoted(log.string()) + " >/dev/null",
      work.path());
  std::vector<std::string> lines = screenLines(session.waitForEnd());
  EXPECT_EQ(lines.size(), 3u);
  if (lines.size() != 3u) return {};
  EXPECT_EQ(lines[2], "[done 0]");
  return {lines[0], lines[1]};
}

TEST(SparkAtATerminal, IsAsWideAsTheTerminal) {
  // The example's 30 windows (0 to 29): window 17 holds the most records, 263.
  for (int columns : {20, 80, 200}) {
    SCOPED_TRACE(columns);
    std::vector<std::string> lines = exampleSpark(columns);
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> spark = characters(lines[0]);
    ASSERT_EQ(spark.size(), static_cast<size_t>(columns)) << lines[0];
    for (const std::string& c : spark)
      EXPECT_NE(std::string("▁▂▃▄▅▆▇█").find(c), std::string::npos) << lines[0];
    // The columns of window 17 (with fewer windows than columns, c * 30 / columns is the window
    // of column c) are the highest; with more, the one covering it.
    for (int column = 0; column < columns; ++column) {
      bool ofWindow17 = columns >= 30 ? column * 30 / columns == 17 : column == 17 * columns / 30;
      EXPECT_EQ(spark[static_cast<size_t>(column)] == "█", ofWindow17) << column << " " << lines[0];
    }
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(0 +max 263 +29)"))) << lines[1];
    EXPECT_EQ(lines[1].size(), static_cast<size_t>(columns));
  }
}

TEST(SparkAtATerminal, AsciiRampWithoutUtf8) {
  std::vector<std::string> lines = exampleSpark(80, "C");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].find_first_not_of(" .:-=+*#%@"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find('@'), 46u) << lines[0];
  EXPECT_EQ(lines[0].rfind('@'), 47u) << lines[0];
}

TEST(ProgressWithoutATerminal, DrawsNothingUnlessAlways) {
  TemporaryDirectory work;
  ToolOutcome plain = runShell(slowRecords(5) + " | " + tool() + " -", work.path());
  ToolOutcome progress =
      runShell(slowRecords(5) + " | " + tool() + " --progress --spark -", work.path());
  EXPECT_EQ(progress.standardError, "");
  EXPECT_EQ(progress.standardOutput, plain.standardOutput);
  EXPECT_EQ(progress.exitStatus, 0);

  ToolOutcome always =
      runShell(slowRecords(5) + " | " + tool() + " --progress=always -q -", work.path());
  EXPECT_EQ(always.exitStatus, 0);
  EXPECT_TRUE(std::regex_match(
      always.standardError,
      std::regex(R"((\r\d+ B  \d+\.\d{3} MB/s( avg \d+\.\d{3} MB/s)?\x1b\[K)+\r\x1b\[K)")))
      << always.standardError;
}

// A terminal that takes no escape sequences (TERM dumb or unset) gets "\r" and spaces alone.
TEST(ProgressWithoutATerminal, DumbTerminalGetsNoEscapes) {
  TemporaryDirectory work;
  for (const char* term : {"TERM=dumb", "unset TERM;"}) {
    SCOPED_TRACE(term);
    ToolOutcome always = runShell(
        std::string(term) + " " + slowRecords(5) + " | " + tool() + " --progress=always -q -",
        work.path());
    EXPECT_EQ(always.exitStatus, 0);
    EXPECT_EQ(always.standardError.find('\x1b'), std::string::npos) << always.standardError;
    EXPECT_TRUE(std::regex_match(
        always.standardError,
        std::regex(R"((\r\d+ B  \d+\.\d{3} MB/s( avg \d+\.\d{3} MB/s)?( *\r[^\r]+)?)+\r +\r)")))
        << always.standardError;
  }
}

// COLUMNS, when it holds a width, sets the spark line's, as it does ls's; else the terminal's.
TEST(SparkWithoutATerminal, FollowsColumns) {
  TemporaryDirectory work;
  writeFile(work.path() / "gaps.log", "0,a\n60000000000,b\n");
  for (auto [columns, width] :
       {std::pair<const char*, size_t>{"50", 50}, {"7", 7}, {"0", 80}, {"wide", 80}, {"", 80}}) {
    SCOPED_TRACE(columns);
    ToolOutcome spark = runToolProcess({.arguments = {"--spark=always", "-q", "gaps.log"},
                                        .workingDirectory = work.path(),
                                        .environment = {{"LC_ALL", "C"}, {"COLUMNS", columns}}});
    EXPECT_EQ(spark.standardError.find('\n'), width) << spark.standardError;
  }
}

TEST(SparkWithoutATerminal, DrawnOnlyWhenAlways) {
  TemporaryDirectory work;
  std::string log = "0,a\n60000000000,b\n60000000001,c\n300000000000,d\n";
  writeFile(work.path() / "gaps.log", log);
  auto spark = [&](std::vector<std::string> arguments) {
    arguments.push_back("gaps.log");
    return runToolProcess({.arguments = arguments,
                           .workingDirectory = work.path(),
                           .environment = {{"LC_ALL", "C.UTF-8"}}});
  };
  EXPECT_EQ(spark({"--spark"}).standardError, "");
  ToolOutcome always = spark({"--spark=always", "-q"});
  EXPECT_EQ(always.standardOutput, "0, 1\n1, 2\n5, 1\n");
  // Three points over 80 columns: 27, 27 and 26 columns.
  std::string expected;
  for (int i = 0; i < 80; ++i) expected += i >= 27 && i < 54 ? "█" : "▁";
  expected += "\n0" + std::string(36, ' ') + "max 2" + std::string(37, ' ') + "5\n";
  EXPECT_EQ(always.standardError, expected);

  // With --zeros the windows 2 to 4 are in the series, at the lowest block; a count of 1 is
  // half way up.
  ToolOutcome zeros = spark({"--spark=always", "-q", "--zeros"});
  EXPECT_EQ(zeros.standardOutput, "0, 1\n1, 2\n2, 0\n3, 0\n4, 0\n5, 1\n");
  std::string withZeros;
  const std::pair<const char*, int> runs[] = {{"▅", 14}, {"█", 13}, {"▁", 40}, {"▅", 13}};
  for (auto [block, columns] : runs)
    for (int i = 0; i < columns; ++i) withZeros += block;
  withZeros += "\n0" + std::string(36, ' ') + "max 2" + std::string(37, ' ') + "5\n";
  EXPECT_EQ(zeros.standardError, withZeros);
}

// With neither option's drawing (no terminal), the run is the run without them.
TEST(ProgressWithoutATerminal, TheRunIsUnchanged) {
  fs::path log = sourceDirectory() / "examples" / "replay.log";
  TemporaryDirectory plainWork, optionsWork;
  ToolOutcome plain =
      runToolProcess({.arguments = {log.string()}, .workingDirectory = plainWork.path()});
  ToolOutcome options = runToolProcess({.arguments = {"--progress", "--spark", log.string()},
                                        .workingDirectory = optionsWork.path()});
  EXPECT_EQ(options.standardOutput, readFile(sourceDirectory() / "examples" / "replay.stdout"));
  EXPECT_EQ(options.standardOutput, plain.standardOutput);
  EXPECT_EQ(options.standardError, "");
  EXPECT_EQ(options.exitStatus, 0);
  EXPECT_TRUE(readFile(optionsWork.path() / "ppm.png") == readFile(plainWork.path() / "ppm.png"));
}

}  // namespace

namespace {

TEST(TerminalOptions, ValueIsAlwaysOrNone) {
  for (const std::string option : {"progress", "spark"}) {
    ToolOutcome bad = runToolProcess({.arguments = {"--" + option + "=sometimes", "x.log"}});
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_EQ(bad.standardOutput, "");
    EXPECT_EQ(bad.standardError, "ppm: error: invalid value 'sometimes' of --" + option +
                                     " (none, or =always)\nTry 'ppm --help'.\n");
    // The value goes only after "=": a word after the option is the log.
    ToolOutcome log = runToolProcess({.arguments = {"--" + option, "always"}});
    EXPECT_EQ(log.standardOutput,
              "error opening 'always': open always: no such file or directory\n");
    EXPECT_EQ(log.exitStatus, 1);
  }
  ToolOutcome help = runToolProcess({.arguments = {"--help"}});
  EXPECT_NE(help.standardOutput.find("\n      --progress[=always]\n"), std::string::npos);
  EXPECT_NE(help.standardOutput.find("\n      --spark[=always]  "), std::string::npos);
}

}  // namespace
