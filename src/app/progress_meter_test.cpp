#include "app/progress_meter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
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

/// A meter whose clock advances by `step` at every reading and whose terminal is a string.
struct TestMeter {
  explicit TestMeter(int64_t step, std::optional<uint64_t> fileBytes = std::nullopt) {
    meter.fileBytes = fileBytes;
    meter.clock = [this, step] {
      ++clockReads;
      return now += step;
    };
    meter.write = [this](std::string_view text) { terminal += text; };
    meter.readColumns = [this] { return columnsNow; };
  }
  ProgressMeter meter;
  int64_t now = 0;
  int clockReads = 0;
  std::string terminal;
  std::optional<int> columnsNow = 80;
};

/// Reads the log through LogInput and LogReader, the meter counting the file's reads.
size_t readThrough(TestMeter& test, ChunkedSource source, int* reads = nullptr) {
  auto counted = [&source, reads, &test](char* into, size_t capacity) {
    if (reads != nullptr) ++*reads;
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

TEST(ProgressMeter, ReadsTheClockAtShortReadsAndAtOneInSixteenFullOnesNotPerLine) {
  const std::string log = recordLines(100'000);  // some 1.4 MB
  // Whole buffers, as from a file: the clock at one read in 16, and at the short last one
  // and the end.
  TestMeter file(kSecond / 1000);
  int reads = 0;
  EXPECT_EQ(readThrough(file, ChunkedSource{log, {0}}, &reads), 100'000u);
  EXPECT_EQ(file.meter.bytesRead, log.size());
  EXPECT_GT(reads, 300);
  EXPECT_GE(file.clockReads, reads / static_cast<int>(kFullReadsPerClock));
  EXPECT_LE(file.clockReads, reads / static_cast<int>(kFullReadsPerClock) + 3);
  // Reads of 1000 bytes, as from a slow pipe: the clock at every one.
  TestMeter pipe(kSecond / 1000);
  reads = 0;
  EXPECT_EQ(readThrough(pipe, ChunkedSource{log, {1000}}, &reads), 100'000u);
  EXPECT_EQ(pipe.meter.bytesRead, log.size());
  EXPECT_EQ(pipe.clockReads, reads);
}

TEST(ProgressMeter, CountsTheCompressedBytesOfACompressedLog) {
  TestMeter test(kSecond / 1000);
  std::string compressed = gzipText(recordLines(5000));
  EXPECT_EQ(readThrough(test, ChunkedSource{compressed, {0}}), 5000u);
  EXPECT_EQ(test.meter.bytesRead, compressed.size());
}

TEST(ProgressMeter, DrawsAtMostTenTimesASecondAndErasesAtTheEnd) {
  // 40 ms a read: a drawing every third read, the first after 100 ms.
  TestMeter test(40'000'000, 40 * 100);
  std::string log(40 * 100, 'x');
  for (size_t i = 39; i < log.size(); i += 40) log[i] = '\n';
  EXPECT_EQ(readThrough(test, ChunkedSource{log, {40}}), 100u);
  // 101 reads (the last one gives the end) over 4.04 s.
  size_t drawings = 0;
  for (size_t at = test.terminal.find("\r"); at != std::string::npos;
       at = test.terminal.find("\r", at + 1))
    if (test.terminal.compare(at, 4, "\r\x1b[K") != 0) ++drawings;
  EXPECT_EQ(drawings, 101u / 3);
  EXPECT_TRUE(test.meter.drawn);
  EXPECT_EQ(test.terminal.substr(0, 17), "\r0.12/4.00 kB [=>");

  endProgress(test.meter);
  EXPECT_FALSE(test.meter.drawn);
  EXPECT_TRUE(test.terminal.ends_with("\x1b[K\r\x1b[K"));
  std::string before = test.terminal;
  noteBytesRead(test.meter, 4096);  // after the end: counted, never drawn
  endProgress(test.meter);
  EXPECT_EQ(test.terminal, before);
}

TEST(ProgressMeter, ErasesOnlyADrawnLine) {
  TestMeter test(kSecond);
  eraseProgress(test.meter);
  EXPECT_EQ(test.terminal, "");
  noteBytesRead(test.meter, 10);
  eraseProgress(test.meter);
  eraseProgress(test.meter);
  EXPECT_EQ(test.terminal, "\r10 B  0.000 MB/s\x1b[K\r\x1b[K");
}

TEST(ProgressMeter, ReadsTheWidthAgainAfterTheWindowChanged) {
  TestMeter test(kSecond, 1000);
  test.meter.columns = 80;
  noteBytesRead(test.meter, 100);
  EXPECT_NE(test.terminal.find('['), std::string::npos);

  test.terminal.clear();
  test.columnsNow = 30;
  noteBytesRead(test.meter, 100);  // no change signalled: the width stays
  EXPECT_NE(test.terminal.find('['), std::string::npos);

  test.terminal.clear();
  noteWindowChange();
  noteBytesRead(test.meter, 100);
  EXPECT_EQ(test.meter.columns, 30);
  EXPECT_EQ(test.terminal, "\r 30%\x1b[K");

  test.terminal.clear();
  test.columnsNow = std::nullopt;  // a terminal that no longer tells: the last width stays
  noteWindowChange();
  noteBytesRead(test.meter, 100);
  EXPECT_EQ(test.meter.columns, 30);
}

}  // namespace
