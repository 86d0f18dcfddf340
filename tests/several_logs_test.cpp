// Several logs in one run: each log's block on standard output byte for byte the run of that
// log alone, under its header; every log opened before any is read; a damaged log stopping the
// run after the blocks before it; one series per log in the chart, read back with libpng.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kUntouched = "an older chart";
constexpr long long kMinute = 60'000'000'000LL;

std::string restartsLog() {
  std::string log;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) log += "START,recorder restarted\n";
    for (long long i = 0; i < 400; ++i) log += std::to_string(i * 700'000'000LL) + ",ABX,B\n";
  }
  return log;
}

std::string badTicksLog() {
  std::string log =
      "\xEF\xBB\xBF"
      "5,bom\n";
  for (long long i = 0; i < 300; ++i) {
    log += std::to_string(i * 1'100'000'000LL) + ",ok\n";
    if (i % 7 == 0) log.append("x").append(std::to_string(i)).append(",bad\n");
    if (i % 11 == 0) log += "1.5,fraction\n,\n";
  }
  return log + "99,unterminated";
}

std::string crlfLog() {
  std::string log;
  for (long long i = 0; i < 500; ++i) log += std::to_string(i * 900'000'000LL) + ",CRLF\r\n";
  return log;
}

/// Windows jumping forward and back, with negative ticks: many progress lines.
std::string manyWindowsLog() {
  std::string log;
  for (long long i = 0; i < 3000; ++i) {
    const long long window = (i * 37) % 1500 - 200;
    log += std::to_string(window * kMinute + i) + ",w\n";
  }
  return log;
}

/// The test logs by file name, written into each run's directory.
struct LogFile {
  std::string name;
  std::string bytes;
};

std::vector<LogFile> testLogs() {
  std::vector<LogFile> logs = {
      {"restarts.log", restartsLog()},
      {"bad-ticks.log", badTicksLog()},
      {"crlf.log", crlfLog()},
      {"windows.log", manyWindowsLog()},
      {"empty.log", ""},
      {"restarts.log.gz", shellOutput("gzip -c", restartsLog())},
  };
#if PPM_HAVE_ZSTD
  logs.push_back({"windows.log.zst", shellOutput("zstd -q -c", manyWindowsLog())});
#endif
  return logs;
}

struct RunResult {
  ToolOutcome outcome;
  std::string chart;  ///< ppm.png after the run
};

/// Runs the tool with `arguments` in a fresh directory holding the logs and an older ppm.png.
RunResult runIn(const std::vector<LogFile>& logs, const std::vector<std::string>& arguments) {
  TemporaryDirectory work;
  writeFile(work.path() / "ppm.png", kUntouched);
  for (const LogFile& log : logs) writeFile(work.path() / log.name, log.bytes);
  ToolOutcome outcome = runToolProcess({.arguments = arguments, .workingDirectory = work.path()});
  return {outcome, readFile(work.path() / "ppm.png")};
}

std::vector<std::string> joined(std::vector<std::string> words,
                                const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

/// The standard output of runs of one log alone, by their arguments.
using OutputsAlone = std::map<std::vector<std::string>, std::string>;

/// What several logs print: the run of each alone, under its header, an empty line between.
/// With `known`, a run alone already made is taken from it, and one made is added to it.
std::string blocksOf(const std::vector<LogFile>& files, const std::vector<std::string>& options,
                     const std::vector<std::string>& logs, OutputsAlone* known = nullptr) {
  OutputsAlone made;
  OutputsAlone& outputs = known != nullptr ? *known : made;
  std::string blocks;
  for (size_t i = 0; i < logs.size(); ++i) {
    const std::vector<std::string> arguments = joined(options, {logs[i]});
    auto found = outputs.find(arguments);
    if (found == outputs.end()) {
      const RunResult alone = runIn(files, arguments);
      EXPECT_EQ(alone.outcome.exitStatus, 0) << logs[i] << ": " << alone.outcome.standardError;
      found = outputs.emplace(arguments, alone.outcome.standardOutput).first;
    }
    blocks += (i == 0 ? "==> " : "\n==> ") + logs[i] + " <==\n" + found->second;
  }
  return blocks;
}

// Each set of options a test of its own, that run side by side.
class EachBlock : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(EachBlock, IsTheRunOfItsLogAlone) {
  const std::vector<LogFile> files = testLogs();
  std::vector<std::vector<std::string>> logSets = {
      {"restarts.log", "bad-ticks.log"},
      {"crlf.log", "restarts.log.gz", "windows.log"},
      {"windows.log", "empty.log", "windows.log"},  // the same log twice: two blocks alike
  };
#if PPM_HAVE_ZSTD
  logSets.push_back({"windows.log.zst", "bad-ticks.log", "restarts.log"});
#endif
  const std::vector<std::string>& options = GetParam();
  OutputsAlone alone;
  for (const std::vector<std::string>& logs : logSets) {
    std::string what;
    for (const std::string& word : joined(options, logs)) what += " " + word;
    const RunResult run = runIn(files, joined(options, logs));
    EXPECT_TRUE(run.outcome.standardOutput == blocksOf(files, options, logs, &alone)) << what;
    EXPECT_EQ(run.outcome.standardError, "") << what;
    EXPECT_EQ(run.outcome.exitStatus, 0) << what;
    EXPECT_NE(run.chart, kUntouched) << what;
  }
}

// Counted ahead on lanes of the pool (--threads 4), and one after the other (--threads 1).
INSTANTIATE_TEST_SUITE_P(SeveralLogs, EachBlock,
                         testing::Values(std::vector<std::string>{"--threads", "4"},
                                         std::vector<std::string>{"-q"},
                                         std::vector<std::string>{"--zeros"},
                                         std::vector<std::string>{"-w", "10s"},
                                         std::vector<std::string>{"--threads", "1"}),
                         [](const auto& info) { return wordsAsName(info.param); });

TEST(SeveralLogs, OptionsAfterTheLogsAndLogsAfterDashDashCountToo) {
  const std::vector<LogFile> files = testLogs();
  // "-q" after "--" is a log, which cannot be opened.
  const RunResult afterDashes = runIn(files, {"crlf.log", "-q", "--", "-q", "restarts.log"});
  EXPECT_EQ(afterDashes.outcome.standardOutput,
            "error opening '-q': open -q: no such file or directory\n");
  EXPECT_EQ(afterDashes.outcome.exitStatus, 1);
  const RunResult run = runIn(files, {"crlf.log", "restarts.log", "-q"});
  EXPECT_EQ(run.outcome.standardOutput, blocksOf(files, {"-q"}, {"crlf.log", "restarts.log"}));
}

TEST(SeveralLogs, StandardInputIsOneOfThem) {
  const std::vector<LogFile> files = testLogs();
  TemporaryDirectory work;
  for (const LogFile& log : files) writeFile(work.path() / log.name, log.bytes);
  const ToolOutcome run = runToolProcess({.arguments = {"crlf.log", "-"},
                                          .workingDirectory = work.path(),
                                          .standardInput = restartsLog()});
  std::string expected = blocksOf(files, {}, {"crlf.log", "restarts.log"});
  expected.replace(expected.find("==> restarts.log <=="), 20, "==> - <==");
  EXPECT_EQ(run.standardOutput, expected);
  EXPECT_EQ(run.exitStatus, 0);
}

TEST(SeveralLogs, AnUnopenableLogStopsTheRunBeforeAnyIsRead) {
  const std::vector<LogFile> files = testLogs();
  const RunResult run = runIn(files, {"restarts.log", "missing.log", "crlf.log", "gone/x.log"});
  EXPECT_EQ(run.outcome.standardOutput,
            "error opening 'missing.log': open missing.log: no such file or directory\n"
            "error opening 'gone/x.log': open gone/x.log: no such file or directory\n");
  EXPECT_EQ(run.outcome.standardError, "");
  EXPECT_EQ(run.outcome.exitStatus, 1);
  EXPECT_EQ(run.chart, kUntouched);
}

TEST(SeveralLogs, ADamagedLogStopsTheRunAfterTheBlocksBeforeIt) {
  std::vector<LogFile> files = testLogs();
  const std::string compressed = shellOutput("gzip -c", manyWindowsLog());
  files.push_back({"cut.log.gz", compressed.substr(0, compressed.size() / 2)});
  const RunResult cutAlone = runIn(files, {"cut.log.gz"});
  ASSERT_EQ(cutAlone.outcome.exitStatus, 2);
  ASSERT_NE(cutAlone.outcome.standardOutput, "");  // the lines before the damage

  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--threads", "4"}, std::vector<std::string>{"--threads", "1"}}) {
    const RunResult run = runIn(files, joined(options, {"crlf.log", "cut.log.gz", "windows.log"}));
    EXPECT_TRUE(run.outcome.standardOutput == blocksOf(files, options, {"crlf.log"}) +
                                                  "\n==> cut.log.gz <==\n" +
                                                  cutAlone.outcome.standardOutput);
    EXPECT_EQ(run.outcome.standardError,
              "ppm: error: read cut.log.gz: unexpected end of compressed data\n");
    EXPECT_EQ(run.outcome.exitStatus, 2);
    EXPECT_EQ(run.chart, kUntouched);
  }
}

/// Windows in no order: a progress line for nearly every record, more than a log counted
/// ahead keeps in memory.
std::string progressHeavyLog() {
  std::string log;
  for (long long i = 0; i < 60000; ++i) {
    log.append(std::to_string((i * 7919) % 20000 * kMinute + i)).append(",w\n");
    if (i % 500 == 0) log.append("bad").append(std::to_string(i)).append(",tick\n");
  }
  return log;
}

TEST(SeveralLogs, LinesKeptPastTheirBoundGoToAnUnnamedFileOrAreMadeAgain) {
  std::vector<LogFile> files = testLogs();
  files.push_back({"heavy.log", progressHeavyLog()});
  const std::vector<std::string> logs = {"crlf.log", "heavy.log", "heavy.log", "restarts.log"};
  const std::string blocks = blocksOf(files, {}, logs);
  // What heavy.log prints before its listing is more than a log keeps in memory (256 KiB).
  const std::string heavy = runIn(files, {"heavy.log"}).outcome.standardOutput;
  ASSERT_GT(heavy.find("\n0, "), size_t{256} << 10);

  TemporaryDirectory work;
  for (const LogFile& log : files) writeFile(work.path() / log.name, log.bytes);
  fs::create_directory(work.path() / "tmp");
  // The temporary files have no name, and a directory where none can be made has the logs
  // read a second time, to the same output.
  for (const std::string& tmpdir : {(work.path() / "tmp").string(), std::string("/nonexistent")}) {
    const ToolOutcome run = runToolProcess({.arguments = joined({"--threads", "4"}, logs),
                                            .workingDirectory = work.path(),
                                            .environment = {{"TMPDIR", tmpdir}}});
    EXPECT_TRUE(run.standardOutput == blocks) << tmpdir;
    EXPECT_EQ(run.standardError, "") << tmpdir;
    EXPECT_EQ(run.exitStatus, 0) << tmpdir;
    EXPECT_TRUE(fs::is_empty(work.path() / "tmp"));
  }
}

TEST(SeveralLogs, StandardInputAndLegendNamesAreEachOncePerLog) {
  const std::vector<LogFile> files = testLogs();
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  ///< empty: the run is done
  };
  const Case cases[] = {
      {{"--name", "a", "--name", "b", "crlf.log", "restarts.log"}, ""},
      {{"--name", "a", "crlf.log", "--name", "", "restarts.log"}, ""},
      {{"--name", "a", "crlf.log", "restarts.log"},
       "--name is given 1 time for 2 logs (once per log, in order, or not at all)"},
      {{"--name", "a", "--name", "b", "--name", "c", "crlf.log", "restarts.log"},
       "--name is given 3 times for 2 logs (once per log, in order, or not at all)"},
      {{"--name", "a", "--name", "b", "crlf.log"},
       "--name is given 2 times for 1 log (once per log, in order, or not at all)"},
      {{"crlf.log", "-", "-"}, "standard input ('-') is named more than once"},
  };
  for (const Case& c : cases) {
    const RunResult run = runIn(files, c.arguments);
    if (c.error.empty()) {
      EXPECT_EQ(run.outcome.exitStatus, 0) << c.arguments[3] << run.outcome.standardError;
      continue;
    }
    EXPECT_EQ(run.outcome.standardOutput, "") << c.error;
    EXPECT_EQ(run.outcome.standardError, "ppm: error: " + c.error + "\nTry 'ppm --help'.\n");
    EXPECT_EQ(run.outcome.exitStatus, 1) << c.error;
    EXPECT_EQ(run.chart, kUntouched) << c.error;
  }
}

// Two logs that are one pipe would each take a part of its bytes, as the reads fall, cutting
// lines in two: refused before either is read, the stream left with every byte.
TEST(SeveralLogs, AStreamIsReadAsOneLogOnly) {
  TemporaryDirectory work;
  writeFile(work.path() / "ppm.png", kUntouched);
  writeFile(work.path() / "crlf.log", crlfLog());
  ASSERT_EQ(mkfifo((work.path() / "f.log").c_str(), 0600), 0);
  // Open for reading and writing: the tool's opens do not wait, and the bytes wait in it.
  const int fifo = open((work.path() / "f.log").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  const std::string log = restartsLog().substr(0, 4096);
  ASSERT_EQ(write(fifo, log.data(), log.size()), static_cast<ssize_t>(log.size()));
  const std::string kOnce = "; a pipe, FIFO or terminal can be read as one log only\n";
  const std::tuple<std::vector<std::string>, std::string> cases[] = {
      {{"f.log", "crlf.log", "f.log"}, "f.log: named twice" + kOnce},
      {{"crlf.log", "f.log", "./f.log"}, "./f.log: the same stream as f.log" + kOnce},
      {{"-", "crlf.log", "/dev/stdin"}, "/dev/stdin: the same stream as -" + kOnce},
  };
  for (const auto& [arguments, error] : cases) {
    const int input = open((work.path() / "f.log").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(input, 0);
    const ToolOutcome run = runToolProcess(
        {.arguments = arguments, .workingDirectory = work.path(), .inChild = [input] {
           dup2(input, STDIN_FILENO);
           alarm(20);  // a run that reads waits for ever
         }});
    close(input);
    EXPECT_EQ(run.standardOutput, "") << error;
    EXPECT_EQ(run.standardError, "ppm: error: " + error);
    EXPECT_EQ(run.exitStatus, 1) << error;
    EXPECT_EQ(readFile(work.path() / "ppm.png"), kUntouched) << error;
  }
  std::string left(2 * log.size(), '\0');
  EXPECT_EQ(read(fifo, left.data(), left.size()), static_cast<ssize_t>(log.size()));
  close(fifo);

  // A regular file named twice is read whole for each, standard input or not.
  const ToolOutcome twice =
      runToolProcess({.arguments = {"-q", "-", "/dev/stdin", "crlf.log"},
                      .workingDirectory = work.path(),
                      .inChild = [&] {
                        const int file = open((work.path() / "crlf.log").c_str(), O_RDONLY);
                        dup2(file, STDIN_FILENO);
                      }});
  EXPECT_EQ(twice.exitStatus, 0) << twice.standardError;
  const std::string alone =
      runIn({{"crlf.log", crlfLog()}}, {"-q", "crlf.log"}).outcome.standardOutput;
  EXPECT_EQ(twice.standardOutput, "==> - <==\n" + alone + "\n==> /dev/stdin <==\n" + alone +
                                      "\n==> crlf.log <==\n" + alone);
}

TEST(SeveralLogs, OneSparkLinePerLogUnderItsName) {
  const std::vector<LogFile> files = testLogs();
  const std::vector<std::string> spark = {"--spark=always", "-q"};
  const RunResult run = runIn(files, joined(spark, {"crlf.log", "restarts.log"}));
  const RunResult crlf = runIn(files, joined(spark, {"crlf.log"}));
  const RunResult restarts = runIn(files, joined(spark, {"restarts.log"}));
  ASSERT_NE(crlf.outcome.standardError, "");
  EXPECT_EQ(run.outcome.standardError, "crlf.log\n" + crlf.outcome.standardError +
                                           "restarts.log\n" + restarts.outcome.standardError);
}

// ---- The chart --------------------------------------------------------------------------

struct Rgb {
  int r, g, b;
  friend auto operator<=>(const Rgb&, const Rgb&) = default;
};

bool readRgb(png_structp reader, png_infop info, std::vector<Rgb>* pixels) {
  if (setjmp(png_jmpbuf(reader))) return false;
  png_read_info(reader, info);
  if (png_get_bit_depth(reader, info) != 8 ||
      png_get_color_type(reader, info) != PNG_COLOR_TYPE_RGB)
    return false;
  const png_uint_32 width = png_get_image_width(reader, info);
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  for (png_uint_32 y = 0; y < png_get_image_height(reader, info); ++y) {
    png_read_row(reader, row.data(), nullptr);
    for (size_t x = 0; x < width; ++x)
      pixels->push_back({row[3 * x], row[3 * x + 1], row[3 * x + 2]});
  }
  png_read_end(reader, nullptr);
  return true;
}

/// The colours of the chart's pixels, read with libpng.
std::set<Rgb> coloursOf(const std::string& png) {
  TemporaryDirectory work;
  writeFile(work.path() / "chart.png", png);
  FILE* in = std::fopen((work.path() / "chart.png").c_str(), "rb");
  if (in == nullptr) return {};
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(reader);
  png_init_io(reader, in);
  std::vector<Rgb> pixels;
  const bool read = readRgb(reader, info, &pixels);
  png_destroy_read_struct(&reader, &info, nullptr);
  std::fclose(in);
  EXPECT_TRUE(read);
  return {pixels.begin(), pixels.end()};
}

/// Whether a pixel of the chart is the colour laid over white, at half its strength or more
/// (a dotted line 1 point wide leaves no pixel wholly covered).
bool holdsColour(const std::set<Rgb>& pixels, const Rgb& colour) {
  const int span = std::max({255 - colour.r, 255 - colour.g, 255 - colour.b});
  for (const Rgb& p : pixels) {
    const int seen = std::max({255 - p.r, 255 - p.g, 255 - p.b});
    if (seen * 2 < span) continue;
    const double cover = static_cast<double>(seen) / span;
    const auto fits = [cover](int value, int full) {
      return std::abs(value - (255 - (255 - full) * cover)) <= 3;
    };
    if (fits(p.r, colour.r) && fits(p.g, colour.g) && fits(p.b, colour.b)) return true;
  }
  return false;
}

/// A log of `windows` windows of `perWindow` records each: a level line.
std::string levelLog(int windows, int perWindow) {
  std::string log;
  for (int w = 0; w < windows; ++w) {
    for (int i = 0; i < perWindow; ++i) log += std::to_string(w * kMinute + i) + ",r\n";
  }
  return log;
}

TEST(SeveralLogs, EachSeriesIsDrawnInItsOwnColourAndNamedByItsFile) {
  const std::vector<LogFile> files = {{"a.log", levelLog(12, 10)},
                                      {"b.log", levelLog(12, 20)},
                                      {"c.log", levelLog(12, 30)},
                                      {"d.log", levelLog(12, 40)}};
  const RunResult run = runIn(files, {"a.log", "b.log", "c.log", "d.log"});
  ASSERT_EQ(run.outcome.exitStatus, 0) << run.outcome.standardError;
  const std::set<Rgb> colours = coloursOf(run.chart);
  // The first in the tool's colour, then orange, sky blue and bluish green (Okabe-Ito); the
  // next one, yellow, is not drawn.
  for (const Rgb& colour :
       {Rgb{241, 90, 96}, Rgb{230, 159, 0}, Rgb{86, 180, 233}, Rgb{0, 158, 115}})
    EXPECT_TRUE(holdsColour(colours, colour)) << colour.r << " " << colour.g << " " << colour.b;
  EXPECT_FALSE(holdsColour(colours, Rgb{240, 228, 66}));

  // The legend's rows are the file names: named so, the chart is the same; named otherwise,
  // it is not. A path's directories are not part of the name.
  TemporaryDirectory work;
  fs::create_directory(work.path() / "in");
  for (const LogFile& log : files) writeFile(work.path() / "in" / log.name, log.bytes);
  const ToolOutcome inFolder =
      runToolProcess({.arguments = {"in/a.log", "in//b.log", "./in/c.log", "in/d.log"},
                      .workingDirectory = work.path()});
  ASSERT_EQ(inFolder.exitStatus, 0);
  EXPECT_TRUE(readFile(work.path() / "ppm.png") == run.chart);
  const RunResult named = runIn(files, {"--name", "a.log", "--name", "b.log", "--name", "c.log",
                                        "--name", "d.log", "a.log", "b.log", "c.log", "d.log"});
  EXPECT_TRUE(named.chart == run.chart);
  const RunResult renamed = runIn(files, {"--name", "a", "--name", "b.log", "--name", "c.log",
                                          "--name", "d.log", "a.log", "b.log", "c.log", "d.log"});
  EXPECT_FALSE(renamed.chart == run.chart);
}

}  // namespace
