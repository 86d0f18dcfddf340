/*
 * Checks that counting a filled buffer at once prints the same as classifying and counting a line
 * at a time. Builder functions make logs that strain the scan: ticks at window edges, lines cut by
 * refills, runs of empty lines, broken digits and random mixtures. The parameterized test gives
 * each log to both loops in the same read sizes, with and without a failed read, and compares the
 * printed texts. Reports, progress lines, listing and read error share one string, so a change in
 * their order shows too. Two further tests pin exact output, which the comparison alone cannot do.
 */
#include "tally/log_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tally/case_test_name.h"
#include "tally/chunked_source.h"
#include "tally/for_each_log_line.h"
#include "tally/line_classifier.h"

namespace {

// A minute in ticks, at 1'000'000'000 ticks a second.
constexpr int64_t kMinute = 60'000'000'000;

/// What a run prints (reports, progress lines, listing) and how its input ended.
std::string printedByCountLog(const ChunkedSource& source, int64_t width = kMinute) {
  LogReader reader{ReadSource(source)};
  Tally tally;
  tally.ticksPerWindow = width;
  std::string printed;
  LineSink out = [&](std::string_view text) { printed += text; };
  CountEnd end = countLog(reader, tally, out);
  // ASSERT_FALSE would not compile here, since it returns from a function of type void.
  EXPECT_FALSE(end.failure);
  // Listed after a failed read too, where countLog returns before it reaches finishCounting: the
  // counts up to the failure must still come out.
  listTally(tally, out);
  return printed + "end " + std::to_string(end.readError) + "\n";
}

/// The same, a line at a time.
std::string printedLineByLine(const ChunkedSource& source, int64_t width = kMinute) {
  LogReader reader{ReadSource(source)};
  Tally tally;
  tally.ticksPerWindow = width;
  std::string printed;
  LineSink out = [&](std::string_view text) { printed += text; };
  LogLine end = forEachLogLine(reader, [&](std::string_view line) {
    // A bad tick is reported to `out` inside this call, so its report lands between the progress
    // lines of the records around it.
    LineOutcome outcome = classifyLine(line, out);
    if (outcome.kind == LineKind::restart) rebase(tally);
    if (outcome.kind == LineKind::record) countRecord(tally, outcome.tick, out);
  });
  int error = end.error;
  listTally(tally, out);
  return printed + "end " + std::to_string(error) + "\n";
}

std::string record(int64_t tick) { return std::to_string(tick) + ",r\n"; }

TEST(CountLog, CountsWindowEdgesAndRestarts) {
  std::string log = record(0) + record(kMinute - 1) + record(kMinute) + record(2 * kMinute - 1) +
                    record(2 * kMinute) + "START,\n" + record(5) + record(kMinute - 1) +
                    record(kMinute) + "-1,r\n" + record(0);
  // The restart comes in window 2, which becomes the base: ticks 5, 59'999'999'999, -1 and 0 after
  // it join the one record already there, making 5. Tick -1 goes back from window 3 to window 2
  // and so prints the count of window 1, the last ppm=2; the 0 after it stays in that window and
  // prints nothing.
  EXPECT_EQ(printedByCountLog({log, {0}}),
            "ppm=2\nppm=2\nppm=3\nppm=2\n"
            "0, 2\n1, 2\n2, 5\n3, 1\nend 0\n");
}

// Logs whose lines meet the fast path's edges, each read in many ways.
struct LogCase {
  const char* name;
  std::string log;
  int64_t width = kMinute;  ///< of a window, in ticks
};

std::string digitsOfEveryLength() {
  std::string log;
  // Three digits give 999 and 100. INT64_MAX has 19 digits, so at 19 the nines are too large for a
  // tick while the power, 10^18, still fits; at 20 neither does.
  for (int digits = 1; digits <= 20; ++digits) {
    log += std::string(static_cast<size_t>(digits), '9') + ",nines\n";
    log += std::string(static_cast<size_t>(digits - 1), '0').insert(0, 1, '1') + ",power\n";
  }
  return log;
}

std::string windowEdges() {
  std::string log;
  // The windows go forward, skip, step back from 5 to 4, repeat and jump far. 153722867 is the
  // last window of a minute that begins within int64_t.
  for (int64_t window : {0, 1, 2, 5, 4, 4, 1000, 153722866, 153722867}) {
    int64_t first = window * kMinute;
    // That last window is cut short: it begins at 9223372020000000000, and a whole minute more
    // would overflow. For the same reason no tick after its end is added below.
    int64_t last = window == 153722867 ? INT64_MAX : first + kMinute - 1;
    log += record(first) + record(last) + record(first + 1) + record(last - 1);
    if (window != 153722867) log += record(last + 1) + record(last);
    if (window % 2 == 0) log += "START,restart inside a window\n" + record(first) + record(last);
  }
  return log;
}

/// Lines shorter than 16 bytes ending at the buffer's end and at every place around it.
std::string shortLinesAtTheBufferEnd() {
  // The filler stops some 40 bytes before a multiple of 4096, so the short lines that follow end
  // at shifting places on both sides of it.
  std::string log;
  for (size_t pad = 0; pad < 40; ++pad) {
    std::string line = record(static_cast<int64_t>(pad) * 7);
    while (log.size() % 4096 + line.size() + 40 < 4096) log += record(59'999'999'999);
    // Leading zeros change the length of the line but not its tick: pad 17 gives "0119,r".
    log += std::string(pad % 16, '0') + line;
  }
  return log;
}

/// Lines of lengths around the room that a refill keeps a partial line in, and around the
/// buffer's size, so that refills cut them at every length near both: they are then kept in
/// front of the buffer, at its start, or taken as pieces of a long line.
std::string linesAroundTheRefillRoom() {
  std::string log;
  size_t length = 0;
  for (size_t step = 0; step < 700; ++step) {
    // Lengths count the comma and the line feed: 150 to 246, then 4001 to 4208 in steps of 3, then
    // 57 to shift where the next long line begins. The ticks have at most 12 digits, so the
    // payload's length below cannot wrap around.
    length = step % 3 == 0 ? 150 + step % 97 : step % 3 == 1 ? 4000 + step % 210 : 57;
    std::string tick = std::to_string(static_cast<int64_t>(step) * 977'000'000);
    log += tick + "," + std::string(length - tick.size() - 2, 'p') + "\n";
  }
  return log;
}

/// Lines around the edges of the windows that hold some ticks of interest, for a window of
/// `width` ticks: the first and last tick of the window and those next to them, the first
/// tick plus a minute, each also with a leading zero, with a non-digit in its leading digits
/// and without its comma; then a restart.
std::string windowsOfWidth(int64_t width) {
  const int64_t ticks[] = {0,
                           999'999'999,
                           1'000'000'000,
                           9'999'999'999,
                           60'000'000'000,
                           999'999'999'999,
                           1'000'000'000'000,
                           123'456'789'012,
                           999'999'999'999'999,
                           1'000'000'000'000'000,
                           5'123'456'789'012'345,
                           INT64_MAX - 5};
  std::string log;
  auto add = [&](int64_t tick) {
    // With windows of one tick, the tick before the last of window 0 is -1.
    if (tick < 0) return;
    std::string digits = std::to_string(tick);
    log += digits + ",r\n";
    log += "0" + digits + ",zero\n";
    if (digits.size() > 2) {
      std::string broken = digits;
      // ':' and '/' are the ASCII neighbours of '9' and '0', so a digit test that is one value too
      // wide lets them through.
      broken[1] = ':';
      log += broken + ",r\n";
      broken[1] = '/';
      log += broken + ",r\n";
    }
    log += digits + "\n" + digits + ";r\n" + digits + ",\r\n";
  };
  for (int64_t tick : ticks) {
    // With a width of 7, tick 1'000'000'000 lies in the window from 999'999'994 to 1'000'000'000
    // and is its last tick. The minimum below keeps the end of the topmost window from
    // overflowing.
    int64_t first = tick / width * width;
    int64_t last = first + std::min(width - 1, INT64_MAX - first);
    for (int64_t t : {first, first + 1, tick, last - 1, last}) add(t);
    if (last < INT64_MAX) add(last + 1);
    if (first > 0) add(first - 1);
    if (first <= INT64_MAX - kMinute) add(first + kMinute);
    // The same ticks follow once more, now counted from the window that the restart made the base.
    log += "START,\n";
    for (int64_t t : {first, last, tick}) add(t);
  }
  return log;
}

/// Records between runs of empty lines of every length up to two blocks of the scan.
std::string runsOfEmptyLines() {
  std::string log;
  // Runs reach 130 line feeds, enough to fill a whole 64-byte block wherever they begin. The ticks
  // are a second apart, so a new window begins at every 60th record.
  for (size_t run = 0; run < 300; ++run)
    log += record(static_cast<int64_t>(run) * 1'000'000'000) + std::string(run % 131, '\n');
  return log;
}

std::string mixedLines() {
  // The seed is fixed and the standard defines this generator's output, so a failing log comes out
  // the same on the next run.
  std::mt19937_64 random(2024);
  std::string log;
  int64_t tick = 0;
  while (log.size() < 300'000) {
    switch (random() % 16) {
      case 0:
        log += "START,x\n";
        tick = 0;
        break;
      case 1:
        log += "\t" + record(tick);
        break;
      case 2:
        log += record(-tick);
        break;
      case 3:
        log += std::to_string(tick) + "x,bad\n";
        break;
      case 4:
        log += std::to_string(tick) + ",crlf\r\n";
        break;
      case 5:
        log += std::string(random() % 5000, 'y') + "\n";
        break;
      case 6:
        log += std::to_string(random() % 100) + "\n";
        break;
      case 7:
        // The shift clears the sign bit, so the jump lands on any tick from 0 to INT64_MAX.
        tick = static_cast<int64_t>(random() >> 1);
        log += record(tick);
        break;
      case 8:
        tick -= kMinute;
        log += record(tick);
        break;
      default:
        tick += static_cast<int64_t>(random() % 3'000'000'000);
        log += record(tick);
    }
  }
  // The tail would be a record but for its missing line feed, and so must not be counted.
  return log + "123,unterminated";
}

const LogCase kLogCases[] = {
    {"digits of every length", digitsOfEveryLength()},
    {"window edges", windowEdges()},
    {"short lines at the buffer end", shortLinesAtTheBufferEnd()},
    {"mixed lines", mixedLines()},
    {"long lines", record(kMinute) + std::string(9000, ',') + "\n" + record(kMinute) + "1," +
                       std::string(4094, 'z') + "\n" + std::string(5000, 'y') + ",bad tick\n" +
                       "\t" + std::string(6000, '0') + "7,r\n" + record(2 * kMinute) + "START," +
                       std::string(5000, 's') + "\n" + "1" + std::string(9000, '9') + ",bad\r\n" +
                       record(kMinute) + "180000000000," + std::string(12000, 'q') + "\n" + "bad," +
                       std::string(8000, 'b') + "\t\r\n" + std::string(7000, 'n') + "\n" +
                       record(kMinute) + "5,tail" + std::string(9000, 'u')},
    {"runs of empty lines", runsOfEmptyLines()},
    {"lines around the refill room", linesAroundTheRefillRoom()},
    {"lines that are no record", "\n\n\r\nx\n\n,\nSTART,\nSTART\nSTART;\n START,\nSTARTS,\n" +
                                     record(7 * kMinute) + "START,x\n" + record(3) +
                                     "x,\n\tSTART,\n" + record(kMinute) + "-,\n\n"},
    {"windows of a minute", windowsOfWidth(kMinute), kMinute},
    {"windows of ten seconds", windowsOfWidth(10'000'000'000), 10'000'000'000},
    {"windows of an hour", windowsOfWidth(3'600'000'000'000), 3'600'000'000'000},
    {"windows of one tick", windowsOfWidth(1), 1},
    {"windows of seven ticks", windowsOfWidth(7), 7},
    {"windows just under a second", windowsOfWidth(999'999'999), 999'999'999},
    {"windows of a second and a half and 3 ticks", windowsOfWidth(1'500'000'003), 1'500'000'003},
    {"windows of 2^40 ticks", windowsOfWidth(int64_t{1} << 40), int64_t{1} << 40},
    {"one window of every tick", windowsOfWidth(INT64_MAX), INT64_MAX},
};

// GoogleTest finds this overload through the argument's namespace, and then names the case in its
// messages instead of dumping the struct's bytes.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class CountLogCase : public testing::TestWithParam<LogCase> {};

TEST_P(CountLogCase, PrintsWhatReadingLineByLinePrints) {
  // The sizes lie around 16, 64 and 4096 bytes, so that reads end just before, at and just after
  // those bounds.
  const std::vector<std::vector<size_t>> readSizes = {
      {0}, {1}, {15}, {16}, {17}, {63, 64, 65}, {4095}, {4000, 96, 1, 7}, {13, 2048, 3, 0}};
  for (const std::vector<size_t>& sizes : readSizes) {
    for (bool fails : {false, true}) {
      ChunkedSource source{GetParam().log, sizes, fails};
      // An ASSERT, so that the first of the 18 combinations that differs ends the case: the texts
      // compared can be very long.
      ASSERT_EQ(printedByCountLog(source, GetParam().width),
                printedLineByLine(source, GetParam().width))
          << "reads of " << testing::PrintToString(sizes) << (fails ? ", then a failure" : "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, CountLogCase, testing::ValuesIn(kLogCases), CaseTestName());

// The 7 has no line feed when the read fails, so it is not counted, while both records before it
// are listed and the error is handed on.
TEST(CountLog, ReadFailureEndsTheInputAfterTheLinesBeforeIt) {
  EXPECT_EQ(printedByCountLog({record(0) + record(kMinute) + "7", {3}, true}),
            "ppm=1\n0, 1\n1, 1\nend 5\n");
}

}  // namespace
