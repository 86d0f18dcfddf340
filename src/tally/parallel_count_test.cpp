#include "tally/parallel_count.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tally/log_counter.h"

namespace {

constexpr int64_t kMinute = 60'000'000'000;

/// A file holding the text, removed with this object; open for reading as `fd`.
class LogFile {
 public:
  explicit LogFile(const std::string& text) {
    path_ = testing::TempDir() + "parallel_count_XXXXXX";
    const int out = ::mkstemp(path_.data());
    EXPECT_GE(out, 0);
    EXPECT_EQ(::write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(out);
    fd = ::open(path_.c_str(), O_RDONLY);
  }
  ~LogFile() {
    ::close(fd);
    ::unlink(path_.c_str());
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  int fd = -1;

 private:
  std::string path_;
};

struct Run {
  int64_t width = kMinute;
  bool quiet = false;
  bool printsNothing = false;  ///< no sink for the reports and progress lines
  bool keepsRestarts = false;  ///< the windows of restarts kept, and printed after the listing
};

/// What a run prints while counting, the listing after, how its input ended, and how many
/// bytes its reads were said to take; with the pool, in parallel. The first read takes at most
/// `firstRead` bytes (the chunks start after the lines it holds).
std::string printed(const LogFile& file, const Run& run, WorkerPool* pool = nullptr,
                    const ParallelCountSettings& settings = {}, size_t firstRead = 4096) {
  ::lseek(file.fd, 0, SEEK_SET);
  uint64_t noted = 0;
  auto note = [&noted](size_t count) { noted += count; };
  LogReader reader{[&, read = fileDescriptorSource(file.fd)](char* into, size_t capacity) {
    ReadOutcome outcome = read(into, std::min(capacity, firstRead));
    note(outcome.count);
    reader.directFd = file.fd;  // as a plain log's input hands over its descriptor
    return outcome;
  }};
  reader.noteDirectRead = note;
  Tally tally;
  tally.ticksPerWindow = run.width;
  tally.printsProgress = !run.quiet;
  tally.keepsRestarts = run.keepsRestarts;
  std::string text;
  LineSink out;
  if (!run.printsNothing) out = [&](std::string_view line) { text += line; };
  CountEnd end = pool != nullptr ? countLogInParallel(reader, tally, out, *pool, settings)
                                 : countLog(reader, tally, out);
  EXPECT_FALSE(end.failure);
  listTally(tally, [&](std::string_view line) { text += line; });
  for (const int64_t window : takeRestartWindows(tally))
    text += "restart " + std::to_string(window) + "\n";
  return text + "end " + std::to_string(end.readError) + ", noted " + std::to_string(noted) + "\n";
}

/// The log counted in chunks at every line, and at several other sizes, with room for few
/// and for many lines to print, is counted as in one stream; `fewer`: chunks at every line
/// and of half the file only, with no room or room enough.
void expectSameInChunks(const std::string& log, const Run& run = {}, bool fewer = false) {
  LogFile file(log);
  const std::string expected = printed(file, run);
  const std::vector<uint64_t> chunkSizes =
      fewer ? std::vector<uint64_t>{1, 0} : std::vector<uint64_t>{1, 2, 3, 7, 40, 0};
  const std::vector<size_t> roomForLines =
      fewer ? std::vector<size_t>{0, 1 << 20} : std::vector<size_t>{0, 100, 1 << 20};
  for (unsigned workers : {2U, 3U}) {
    WorkerPool pool(workers);
    for (uint64_t chunkBytes : chunkSizes) {
      for (size_t eventBytes : roomForLines) {
        for (size_t firstRead : {1, 6}) {
          ParallelCountSettings settings{.smallestFile = 0,
                                         .chunkBytes = chunkBytes,
                                         .eventBytes = eventBytes,
                                         .bytesPerWindow = 0};
          ASSERT_EQ(printed(file, run, &pool, settings, firstRead), expected)
              << "chunks of " << chunkBytes << " bytes, " << workers << " workers, " << eventBytes
              << " bytes of lines, a first read of " << firstRead << " bytes, log:\n"
              << log.substr(0, 400);
        }
      }
    }
  }
}

TEST(ParallelCount, ChunksAtEveryLineCountAsOneStream) {
  const std::string minute = "60000000000";
  const std::vector<std::string> logs = {
      "",
      "0,a\n",
      // Windows that continue across a boundary, step on, jump, and come back.
      "0,a\n10,b\n20,c\n" + minute + ",d\n" + minute + ",e\n300000000000,f\n120000000000,g\n",
      // Restarts just before and after a boundary, in a row, before any record, and first.
      "START,x\n0,a\n" + minute + ",b\nSTART,\n0,c\n30000000000,d\nSTART,\nSTART,\n" + minute +
          ",e\n",
      "START,\nSTART,\n" + minute + ",a\n",
      "120000000000,a\nSTART,\n" + minute + ",b\nSTART,\nSTART,\n0,c\n",
      // Restarts in chunks without records, between records in other windows.
      "180000000000,a\nSTART,\n\n\nSTART,\n" + minute + ",b\nSTART,\nx\n" + minute + ",c\n",
      // Bad ticks at boundaries, and lines that are no record.
      "bad,a\n0,a\n,\nstart,x\n0,b\nSTART\n\n\t0,c\n 0,d\n" + minute + " ,e\n0x10,f\n",
      // CRLF line ends, and a carriage return alone before a boundary.
      "0,a\r\n" + minute + ",b\r\nbad,c\r\n\r\n0,d\r\r\n",
      // Negative ticks and windows below zero.
      "-1,a\n-" + minute + ",b\n-" + minute + ",c\n0,d\n-120000000000,e\n",
      // The extreme ticks and offsets that wrap.
      "9223372036854775807,a\nSTART,\n9223372036854775807,b\nSTART,\n9223372036854775807,c\n"
      "-9223372036854775808,d\n",
      // An unterminated last line (a record, a restart), and no line feed at all.
      "0,a\n" + minute + ",b\n" + minute + ",c",
      "0,a\n" + minute + ",b\nSTART,",
      minute + ",a",
  };
  for (const std::string& log : logs) {
    expectSameInChunks(log);
    expectSameInChunks(log, {.quiet = true});
    expectSameInChunks(log, {.printsNothing = true});
    expectSameInChunks(log, {.quiet = true, .keepsRestarts = true});
  }
}

TEST(ParallelCount, LinesLongerThanAChunkOrTheBuffer) {
  const std::string longBad(5000, 'x');
  const std::string longRecord = "60000000000," + std::string(9000, 'y');
  expectSameInChunks("0,a\n" + longBad + ",z\n" + longRecord + "\n0,b\n" + longRecord + "\n");
  expectSameInChunks(longRecord + "\n" + longBad);
  // A bad tick longer than the room for a chunk's lines, and a record as long.
  const std::string veryLong(1'100'000, 'v');
  expectSameInChunks("0,a\n" + veryLong + ",bad\n" + longRecord + "\n5," + veryLong + "\n0,b\n", {},
                     true);
}

TEST(ParallelCount, OtherWindowWidths) {
  const std::string log = "0,a\n999,b\n1000,c\nSTART,\n1500,d\n-1000,e\n5000,f\n";
  expectSameInChunks(log, {.width = 1000});
  expectSameInChunks(log, {.width = 1});
}

/// A log of random lines: records in a few windows around a moving one, restarts, bad ticks,
/// lines to trim and lines that are no record.
std::string randomLog(std::mt19937_64& random, size_t lines) {
  std::string log;
  int64_t minute = 3;
  for (size_t i = 0; i < lines; ++i) {
    const uint64_t pick = random() % 20;
    const int64_t tick = (minute + static_cast<int64_t>(random() % 3) - 1) * kMinute +
                         static_cast<int64_t>(random() % 60) * 1'000'000'000;
    if (pick < 12) log += std::to_string(tick) + ",r";
    if (pick == 12) log += "START,";
    if (pick == 13) log.append("bad").append(std::to_string(i)).append(",x");
    if (pick == 14) log.append("\t").append(std::to_string(tick)).append(",t\r");
    if (pick == 15) minute += static_cast<int64_t>(random() % 5) - 2;
    if (pick == 16) log += "START";
    if (pick == 17) log += std::to_string(-tick) + ",n";
    log += "\n";
  }
  if (random() % 2 == 0) log += "0,unterminated";
  return log;
}

// The 40 random logs in shards of every fourth one, that run side by side.
constexpr int kRandomLogShards = 4;
class RandomLogs : public testing::TestWithParam<int> {};

TEST_P(RandomLogs, CountAsOneStream) {
  std::mt19937_64 random(34);
  for (int round = 0; round < 40; ++round) {
    const std::string log = randomLog(random, 60);
    if (round % kRandomLogShards != GetParam()) continue;
    expectSameInChunks(log, {}, true);
    expectSameInChunks(log, {.printsNothing = true}, true);
  }
}

INSTANTIATE_TEST_SUITE_P(ParallelCount, RandomLogs, testing::Range(0, kRandomLogShards));

TEST(ParallelCount, ALargeFileInOneChunkPerWorkerWithItsUnterminatedRest) {
  std::mt19937_64 random(7);
  std::string log;
  while (log.size() < (size_t{5} << 20)) log += randomLog(random, 1000);
  log += "60000000000,unterminated";
  LogFile file(log);
  const std::string expected = printed(file, {});
  for (unsigned workers : {2U, 5U}) {
    WorkerPool pool(workers);
    EXPECT_EQ(printed(file, {}, &pool), expected) << workers << " workers";
    EXPECT_EQ(printed(file, {.printsNothing = true}, &pool),
              printed(file, {.printsNothing = true}));
  }
  // Without workers, or below the size: one stream.
  WorkerPool alone(0);
  EXPECT_EQ(printed(file, {}, &alone), expected);
}

TEST(ParallelCount, ShuffledWindowsFillTheChunksLinesAndAreCountedOn) {
  // A progress line for every record: every chunk passes the bound, and the file is counted on
  // as one stream from where the first one stopped.
  std::mt19937_64 random(11);
  std::string log;
  for (int i = 0; i < 200'000; ++i)
    log += std::to_string(static_cast<int64_t>(random() % 100'000) * kMinute) + ",s\n";
  LogFile file(log);
  WorkerPool pool(4);
  EXPECT_EQ(printed(file, {}, &pool, {.smallestFile = 0, .bytesPerWindow = 0}), printed(file, {}));
}

}  // namespace
