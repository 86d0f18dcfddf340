#include "app/progress_meter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tally/case_test_name.h"
#include "tally/chunked_source.h"
#include "tally/for_each_log_line.h"
#include "tally/log_input.h"
#include "tally/test_deflate.h"

namespace {

constexpr int64_t kSecond = 1'000'000'000;

struct LineCase {
  const char* name;
  ProgressReading reading;
  int columns;
  const char* line;
};

class ProgressLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ProgressLineTest, ShowsWhatTheInputAndTheWidthAllow) {
  const LineCase& c = GetParam();
  std::string line = progressLine(c.reading, c.columns);
  EXPECT_EQ(line, c.line);
  // A line with a bar fills the width but for the last column and two for the echo of "^C".
  if (line.find('[') != std::string::npos) {
    EXPECT_EQ(line.size(), static_cast<size_t>(c.columns - 3));
  }
}

constexpr uint64_t kGB = 1'000'000'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLineTest,
    testing::Values(
        // 1.23 GB in 2.4 s is 512.5 MB/s; the 3.33 GB left take 6.5 s more.
        LineCase{"KnownSize",
                 {1'230'000'000, 4'560'000'000, 2'400'000'000},
                 82,
                 "1.23/4.56 GB [==========>                            ]  26% 512.5 MB/s ETA 0:07"},
        LineCase{"KnownSizeAtTheStart",
                 {0, 4'560'000'000, 0},
                 62,
                 "0.00/4.56 GB [>                 ]   0% 0.000 MB/s ETA --:--"},
        // The time left goes first when the bar would be too short, then the bytes.
        LineCase{"KnownSizeAt54",
                 {1'230'000'000, 4'560'000'000, 2'400'000'000},
                 54,
                 "1.23/4.56 GB [==>        ]  26% 512.5 MB/s ETA 0:07"},
        LineCase{"KnownSizeAt50",
                 {1'230'000'000, 4'560'000'000, 2'400'000'000},
                 50,
                 "1.23/4.56 GB [====>           ]  26% 512.5 MB/s"},
        LineCase{"KnownSizeAt42",
                 {1'230'000'000, 4'560'000'000, 2'400'000'000},
                 42,
                 "[=====>               ]  26% 512.5 MB/s"},
        LineCase{"NarrowKnownSize", {1'230'000'000, 4'560'000'000, 2'400'000'000}, 39, " 26%"},
        LineCase{"Pipe", {1'230'000'000, std::nullopt, 2'400'000'000}, 80, "1.23 GB  512.5 MB/s"},
        LineCase{"NarrowPipe", {1'230'000'000, std::nullopt, 2'400'000'000}, 20, "1.23 GB"},
        LineCase{"SlowPipe", {4'096, std::nullopt, 2 * kSecond}, 80, "4.10 kB  0.002 MB/s"},
        LineCase{"FewBytes", {999, std::nullopt, kSecond}, 80, "999 B  0.001 MB/s"},
        // A file that grew while it was read stays at 100 per cent, its bar full.
        LineCase{"FileGrewWhileRead",
                 {5 * kGB, 4 * kGB, 10 * kSecond},
                 62,
                 "5.00/4.00 GB [===================] 100% 500.0 MB/s ETA 0:00"},
        // 3000.001 s left: whole seconds rounded up.
        LineCase{"MinutesLeft",
                 {kGB, 4 * kGB + 1000, 1000 * kSecond},
                 72,
                 "1.00/4.00 GB [=======>                     ]  24% 1.00 MB/s ETA 50:01"},
        LineCase{"HoursLeft",
                 {kGB, 1000 * kGB, 10 * kSecond},
                 72,
                 "0.00/1.00 TB [>                         ]   0% 100.0 MB/s ETA 2:46:30"},
        LineCase{"TooLongToTell",
                 {kGB, 1000 * kGB, 1000 * kSecond},
                 72,
                 "0.00/1.00 TB [>                            ]   0% 1.00 MB/s ETA --:--"}),
    CaseTestName());

TEST(ProgressLine, LeavesTheLastColumnsFreeAndIsNothingUnderTwelveColumns) {
  const std::vector<ProgressReading> readings = {
      {0, std::nullopt, 0},          {123'456'789, 987'654'321'000, 3 * kSecond},
      {UINT64_MAX, UINT64_MAX, 1},   {UINT64_MAX - 1, UINT64_MAX, INT64_MAX},
      {UINT64_MAX, std::nullopt, 1},
  };
  for (const ProgressReading& reading : readings) {
    for (int columns = 1; columns <= 300; ++columns) {
      std::string line = progressLine(reading, columns);
      SCOPED_TRACE(line);
      if (columns < 12) {
        EXPECT_EQ(line, "");
        continue;
      }
      EXPECT_LE(line.size(), static_cast<size_t>(columns - 3));
      for (char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
      if (reading.fileBytes) {
        // A rate too long for the width gives the narrow form too.
        if (columns < 40) {
          EXPECT_EQ(line.back(), '%');
        }
        if (columns >= 60) {
          EXPECT_NE(line.find(" MB/s"), std::string::npos);
        }
      }
    }
  }
}

/// A meter whose terminal is a string, ticked by the test at times of its own.
struct TestMeter {
  explicit TestMeter(std::optional<uint64_t> fileBytes = std::nullopt) {
    meter.fileBytes = fileBytes;
    meter.clock = [] { return int64_t{0}; };
    meter.write = [this](std::string_view text) { terminal += text; };
    meter.readColumns = [this] { return columnsNow; };
  }
  /// A tick `ms` milliseconds after the start.
  void tickAt(int64_t ms) { tickProgress(meter, ms * 1'000'000); }
  ProgressMeter meter;
  std::string terminal;
  std::optional<int> columnsNow = 80;
};

/// Reads the log through LogInput and LogReader, the meter counting the file's reads.
size_t readThrough(TestMeter& test, ChunkedSource source) {
  auto counted = [&source, &test](char* into, size_t capacity) {
    ReadOutcome outcome = source(into, capacity);
    noteBytesRead(test.meter, outcome.count);
    return outcome;
  };
  LogInput input(counted);
  LogReader reader(logTextSource(input));
  size_t lines = 0;
  LogLine last = forEachLogLine(reader, [&](std::string_view) { ++lines; });
  EXPECT_EQ(last.kind, LogLineKind::endOfInput);
  return lines;
}

std::string recordLines(int count) {
  std::string log;
  for (int i = 0; i < count; ++i) log += std::to_string(i) + ",record\n";
  return log;
}

TEST(ProgressMeter, CountsTheCompressedBytesOfACompressedLog) {
  TestMeter test;
  std::string compressed = gzipText(recordLines(5000));
  EXPECT_EQ(readThrough(test, ChunkedSource{compressed, {0}}), 5000u);
  EXPECT_EQ(test.meter.bytesRead, compressed.size());
}

// The reading of several threads adds up; the reading itself never draws.
TEST(ProgressMeter, CountsReadsFromSeveralThreadsAndDrawsOnlyAtTicks) {
  TestMeter test;
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&test] {
      for (int i = 0; i < 10'000; ++i) noteBytesRead(test.meter, 3);
    });
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(test.meter.bytesRead, 120'000u);
  EXPECT_EQ(test.terminal, "");
  test.tickAt(100);
  EXPECT_EQ(test.terminal, "\r120 kB  1.20 MB/s\x1b[K");
}

// Each tick draws, the rate that of the last three seconds beside the average: a stall shows
// the recent rate falling to nothing while the average only sinks.
TEST(ProgressMeter, RecentRateFallsInAStall) {
  TestMeter test(20'000'000);
  // 1 MB a tick for two seconds...
  for (int tick = 1; tick <= 20; ++tick) {
    noteBytesRead(test.meter, 1'000'000);
    test.tickAt(100 * tick);
  }
  EXPECT_TRUE(test.terminal.ends_with(" 10.0 MB/s avg 10.0 MB/s ETA 0:00\x1b[K")) << test.terminal;
  // ...then nothing for four.
  std::vector<std::string> rates;
  for (int tick = 21; tick <= 60; ++tick) {
    test.terminal.clear();
    test.tickAt(100 * tick);
    rates.push_back(test.terminal.substr(test.terminal.find("%") + 2));
  }
  // The recent rate from the ticks of the last three seconds: 19 MB over 2 s, then over 2.9 s.
  EXPECT_EQ(rates[0], "9.50 MB/s avg 9.52 MB/s ETA 0:00\x1b[K");
  EXPECT_EQ(rates[9], "6.55 MB/s avg 6.67 MB/s ETA 0:00\x1b[K");
  EXPECT_EQ(rates.back(), "0.000 MB/s avg 3.33 MB/s ETA --:--\x1b[K");
}

// The clock's own thread draws while another reads, and stops with the end.
TEST(ProgressMeter, ClockDrawsWhileTheReadingGoesOn) {
  TestMeter test;
  test.meter.clock = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  startClock(test.meter);
  std::thread reader([&test] {
    for (int i = 0; i < 35; ++i) {
      noteBytesRead(test.meter, 1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  reader.join();
  endProgress(test.meter);
  size_t drawings = 0;
  for (size_t at = test.terminal.find("\r"); at != std::string::npos;
       at = test.terminal.find("\r", at + 1))
    if (test.terminal.compare(at, 4, "\r\x1b[K") != 0) ++drawings;
  EXPECT_GE(drawings, 2u) << test.terminal;
  EXPECT_LE(drawings, 5u) << test.terminal;
  EXPECT_TRUE(test.terminal.ends_with("\r\x1b[K")) << test.terminal;
}

TEST(ProgressMeter, ErasesAtTheEndAndDrawsNothingAfter) {
  TestMeter test(40 * 100);
  noteBytesRead(test.meter, 120);
  test.tickAt(100);
  EXPECT_TRUE(test.meter.drawn);
  EXPECT_EQ(test.terminal.substr(0, 17), "\r0.12/4.00 kB [=>");
  endProgress(test.meter);
  EXPECT_FALSE(test.meter.drawn);
  EXPECT_TRUE(test.terminal.ends_with("\x1b[K\r\x1b[K"));
  std::string before = test.terminal;
  noteBytesRead(test.meter, 4096);  // after the end: counted, never drawn
  test.tickAt(200);
  endProgress(test.meter);
  EXPECT_EQ(test.terminal, before);
}

TEST(ProgressMeter, ErasesOnlyADrawnLine) {
  TestMeter test;
  eraseProgress(test.meter);
  EXPECT_EQ(test.terminal, "");
  noteBytesRead(test.meter, 10);
  test.tickAt(1000);
  eraseProgress(test.meter);
  eraseProgress(test.meter);
  EXPECT_EQ(test.terminal, "\r10 B  0.000 MB/s\x1b[K\r\x1b[K");
}

// A terminal without escapes: a shorter line covers the longer one with spaces, and the
// erase is spaces over the line.
TEST(ProgressMeter, DumbTerminalIsDrawnWithSpaces) {
  TestMeter test(1000);
  test.meter.erasesWithEscapes = false;
  noteBytesRead(test.meter, 100);
  test.tickAt(1000);
  const std::string first = test.terminal;
  ASSERT_TRUE(first.starts_with("\r0.10/1.00 kB [")) << first;
  EXPECT_EQ(first.find('\x1b'), std::string::npos);
  // Narrower: the shorter line, spaces over the rest of the longer one, and the shorter again.
  test.terminal.clear();
  test.columnsNow = 30;
  noteWindowChange();
  test.tickAt(2000);
  EXPECT_EQ(test.terminal, "\r 10%" + std::string(first.size() - 1 - 4, ' ') + "\r 10%");
  test.terminal.clear();
  eraseProgress(test.meter);
  EXPECT_EQ(test.terminal, "\r    \r");
}

TEST(ProgressMeter, ReadsTheWidthAgainAfterTheWindowChanged) {
  TestMeter test(1000);
  test.meter.columns = 80;
  noteBytesRead(test.meter, 100);
  test.tickAt(1000);
  EXPECT_NE(test.terminal.find('['), std::string::npos);

  test.terminal.clear();
  test.columnsNow = 30;
  test.tickAt(2000);  // no change signalled: the width stays
  EXPECT_NE(test.terminal.find('['), std::string::npos);

  test.terminal.clear();
  noteWindowChange();
  test.tickAt(3000);
  EXPECT_EQ(test.meter.columns, 30);
  EXPECT_EQ(test.terminal, "\r 10%\x1b[K");

  test.terminal.clear();
  test.columnsNow = std::nullopt;  // a terminal that no longer tells: the last width stays
  noteWindowChange();
  test.tickAt(4000);
  EXPECT_EQ(test.meter.columns, 30);
}

}  // namespace
