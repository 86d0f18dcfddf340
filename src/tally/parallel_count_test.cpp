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

#include "tally/chunk_test_logs.h"
#include "tally/log_counter.h"

namespace {

constexpr int64_t kMinute = 60'000'000'000;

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
  for (const std::string& log : chunkTestLogs()) {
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
