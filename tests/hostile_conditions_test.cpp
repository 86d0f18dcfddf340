// The whole program under conditions that a parent process or the system imposes: closed
// standard streams, a memory limit, a file-size limit, a FIFO in place of ppm.png. Each run
// ends with its chart intact, or with one line on standard error and status 2; none crashes,
// hangs or loses its chart while reporting success.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kFontFile = "NimbusRomNo9L-Regu.ttf";
const std::string kLog = "0,a\n60000000000,b\n";
const std::string kOutput = "ppm=1\n0, 1\n1, 1\n";

/// The built tool's font with its "glyf" table cut to length 0: it parses, but every text that
/// meets a glyph with an outline writes the dated glyph-failure line to standard error.
std::string fontWithFailingGlyphs() {
  std::string font = readFile(builtTool().parent_path() / "fonts" / kFontFile);
  const size_t tables = static_cast<uint8_t>(font[4]) << 8 | static_cast<uint8_t>(font[5]);
  for (size_t record = 12; record < 12 + 16 * tables; record += 16) {
    if (font.compare(record, 4, "glyf") != 0) continue;
    font.replace(record + 12, 4, std::string(4, '\0'));
    return font;
  }
  throw std::runtime_error("the built font has no glyf table");
}

/// A working directory with the log, and a font directory named by PPM_FONT_PATH.
struct Workplace {
  TemporaryDirectory work;
  fs::path fonts = work.path() / "fonts";

  Workplace() {
    writeFile(work.path() / "replay.log", kLog);
    fs::create_directories(fonts);
    fs::copy_file(builtTool().parent_path() / "fonts" / kFontFile, fonts / kFontFile);
  }

  ToolOutcome run(std::function<void()> inChild = {}, std::string log = "replay.log") {
    return runToolProcess({.arguments = {log},
                           .workingDirectory = work.path(),
                           .environment = {{"PPM_FONT_PATH", fonts.string()}},
                           .inChild = std::move(inChild)});
  }

  std::string chart() const { return readFile(work.path() / "ppm.png"); }
};

void expectAbnormalStop(const ToolOutcome& outcome, const std::string& line) {
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitStatus, 2);
  EXPECT_EQ(outcome.standardError, "ppm: error: " + line + "\n");
}

// A file opened while a standard descriptor is closed would take its number: the font, the log
// and then ppm.png, which would receive the glyph-failure lines meant for standard error.
TEST(HostileConditions, ClosedStandardStreamsLeaveTheChartIntact) {
  Workplace place;
  writeFile(place.fonts / kFontFile, fontWithFailingGlyphs());
  ToolOutcome open = place.run();
  ASSERT_EQ(open.exitStatus, 0);
  ASSERT_NE(open.standardError.find(" truetype: "), std::string::npos);  // lines were due
  const std::string expected = place.chart();

  struct Case {
    int first, second;
    int exitStatus;  ///< 2 when standard output is closed: what the run printed is lost
  };
  for (Case closed :
       {Case{STDIN_FILENO, STDERR_FILENO, 0}, Case{STDOUT_FILENO, STDERR_FILENO, 2}}) {
    SCOPED_TRACE("descriptors " + std::to_string(closed.first) + " and " +
                 std::to_string(closed.second) + " closed");
    fs::remove(place.work.path() / "ppm.png");
    ToolOutcome outcome = place.run([closed] {
      close(closed.first);
      close(closed.second);
    });
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exitStatus, closed.exitStatus);
    EXPECT_TRUE(place.chart() == expected) << "ppm.png is not the chart of the run with them open";
  }
}

void limitAddressSpace(rlim_t bytes) {
  rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
}

// An endless font file, and a tally that outgrows the memory, each under a limit that the
// ordinary run stays well inside. (A log line of any length takes bounded memory: see
// long_line_run_test.cpp.)
TEST(HostileConditions, RunningOutOfMemoryIsTheAbnormalStop) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "the address sanitizer's reservations do not fit under an address-space limit";
  if (toolRunsUnderEmulator())
    GTEST_SKIP() << "under an emulator the address-space limit binds the emulator, whose own "
                    "reservations do not fit under it";
  constexpr rlim_t kLimit = 64 << 20;
  auto limited = [] { limitAddressSpace(kLimit); };
  Workplace place;
  ToolOutcome ordinary = place.run(limited);
  EXPECT_EQ(ordinary.exitStatus, 0) << ordinary.standardError;
  EXPECT_EQ(ordinary.standardOutput, kOutput);

  // A million windows, one record each: memory runs out counting, listing or drawing them,
  // wherever the tally and the chart happen to need more than there is.
  {
    std::ofstream log(place.work.path() / "windows.log", std::ios::binary);
    for (int64_t window = 0; window < 1'000'000; ++window) log << window * 60'000'000'000 << ",\n";
  }
  ToolOutcome windows = place.run([] { limitAddressSpace(32 << 20); }, "windows.log");
  EXPECT_EQ(windows.signal, 0);
  EXPECT_EQ(windows.exitStatus, 2);
  EXPECT_TRUE(windows.standardError == "ppm: error: out of memory\n" ||
              windows.standardError == "ppm: error: read windows.log: out of memory\n")
      << windows.standardError;

  // The font /dev/zero: a file that never ends.
  fs::remove(place.fonts / kFontFile);
  fs::create_symlink("/dev/zero", place.fonts / kFontFile);
  ToolOutcome outcome = place.run(limited);
  expectAbnormalStop(outcome,
                     "read font file " + (place.fonts / kFontFile).string() + ": out of memory");
  EXPECT_EQ(outcome.standardOutput, "ppm=1\n");
}

// The signal that a write past the limit raises would end the run silently, ppm.png cut short.
TEST(HostileConditions, FileSizeLimitIsAWriteFailure) {
  Workplace place;
  ToolOutcome outcome = place.run([] {
    signal(SIGXFSZ, SIG_DFL);
    rlimit limit{8192, 8192};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  });
  expectAbnormalStop(outcome, "write ppm.png: file too large");
  EXPECT_EQ(outcome.standardOutput, kOutput);
  EXPECT_EQ(fs::file_size(place.work.path() / "ppm.png"), 8192u);
}

// Standard output and standard error into one pipe, as `2>&1 | less` makes them: the lines
// come in the order the run printed them, whatever output waited to be written. A font that
// fails stops after the progress lines; one whose glyphs fail writes its dated lines after the
// listing, as the chart is drawn; the spark line follows the listing.
TEST(HostileConditions, OutputAndErrorsInOnePipeComeInTheirOrder) {
  Workplace place;
  const auto bothIntoOnePipe = [] { dup2(STDOUT_FILENO, STDERR_FILENO); };
  // The spark line follows the listing at once, with no read of the log between.
  const ToolOutcome spark =
      runToolProcess({.arguments = {"--spark=always", "replay.log"},
                      .workingDirectory = place.work.path(),
                      .environment = {{"PPM_FONT_PATH", place.fonts.string()}},
                      .inChild = bothIntoOnePipe});
  EXPECT_EQ(spark.exitStatus, 0);
  EXPECT_TRUE(spark.standardOutput.starts_with(kOutput)) << spark.standardOutput;
  EXPECT_GT(spark.standardOutput.size(), kOutput.size());

  writeFile(place.fonts / kFontFile, "not a font");
  ToolOutcome stopped = place.run(bothIntoOnePipe);
  EXPECT_EQ(stopped.exitStatus, 2);
  EXPECT_EQ(stopped.standardOutput.substr(0, 6), "ppm=1\n");
  EXPECT_TRUE(stopped.standardOutput.substr(6).starts_with("ppm: error: Failed to parse font file"))
      << stopped.standardOutput;

  writeFile(place.fonts / kFontFile, fontWithFailingGlyphs());
  ToolOutcome drawn = place.run(bothIntoOnePipe);
  EXPECT_EQ(drawn.exitStatus, 0);
  ASSERT_TRUE(drawn.standardOutput.starts_with(kOutput)) << drawn.standardOutput;
  const std::string glyphLines = drawn.standardOutput.substr(kOutput.size());
  EXPECT_NE(glyphLines.find(" truetype: "), std::string::npos) << drawn.standardOutput;
  EXPECT_EQ(glyphLines.find("ppm="), std::string::npos) << drawn.standardOutput;
}

TEST(HostileConditions, FifoWithoutAReaderIsAnOpenFailure) {
  Workplace place;
  fs::path fifo = place.work.path() / "ppm.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Should the tool wait on the pipe, the alarm ends it rather than the test.
  ToolOutcome outcome = place.run([] { alarm(30); });
  expectAbnormalStop(outcome, "open ppm.png: no such device or address");
  EXPECT_EQ(outcome.standardOutput, kOutput);
}

TEST(HostileConditions, FifoWithAReaderReceivesTheChart) {
  Workplace place;
  ASSERT_EQ(place.run().exitStatus, 0);
  const std::string expected = place.chart();
  fs::path fifo = place.work.path() / "ppm.png";
  fs::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  // The reading end is open before the tool starts; the chart is read while it writes.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::future<ToolOutcome> run =
      std::async(std::launch::async, [&] { return place.run([] { alarm(30); }); });
  std::string chart;
  for (bool ended = false;;) {
    char buffer[65536];
    ssize_t count = read(reader, buffer, sizeof buffer);
    if (count > 0) {
      chart.append(buffer, static_cast<size_t>(count));
      continue;
    }
    ASSERT_TRUE(count == 0 || errno == EAGAIN) << "read: " << errno;
    if (ended) break;  // the tool has gone, and the pipe is empty
    ended = run.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready;
  }
  close(reader);
  ToolOutcome outcome = run.get();
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
  EXPECT_EQ(outcome.standardOutput, kOutput);
  EXPECT_TRUE(chart == expected) << "the pipe received " << chart.size() << " bytes, not the "
                                 << expected.size() << " of the chart";
}

}  // namespace
