#include "tally/tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tally/case_test_name.h"

namespace {

constexpr int64_t kSecond = 1'000'000'000;

/// One step of a log: a record with its tick, or a restart (no tick).
using Step = std::optional<int64_t>;
constexpr std::nullopt_t kRestart = std::nullopt;

struct Counted {
  std::vector<std::string> progress;  // one entry per print
  std::vector<std::string> listing;
  std::vector<SeriesPoint> pts;
  size_t windows = 0;  ///< windows of the tally before the listing
  Tally tally;
};

/// Who reads the progress lines: the sink given for them, nobody since they are turned off,
/// or nobody since the sink is empty (standard output on /dev/null).
enum class Progress { read, quiet, nowhere };

Counted runSteps(const std::vector<Step>& steps, Progress mode = Progress::read) {
  Counted run;
  LineSink progress;
  // For `nowhere` the sink stays empty, which sends new windows down the same deferred path as
  // `quiet` does through `printsProgress`.
  if (mode != Progress::nowhere)
    progress = [&](std::string_view text) { run.progress.emplace_back(text); };
  run.tally.printsProgress = mode != Progress::quiet;
  for (const Step& step : steps) {
    if (step)
      countRecord(run.tally, *step, progress);
    else
      rebase(run.tally);
  }
  // Counts put aside are not part of `ppm.windows` until this merges them, so it must come before
  // the number is read.
  finishCounting(run.tally);
  run.windows = run.tally.ppm.windows;
  run.pts = listTally(run.tally, [&](std::string_view text) { run.listing.emplace_back(text); });
  return run;
}

using Lines = std::vector<std::string>;

void expectPoints(const std::vector<SeriesPoint>& pts,
                  const std::vector<std::pair<double, double>>& expected) {
  // Stops this helper before the loop can index past the shorter list; the calling test itself
  // goes on.
  ASSERT_EQ(pts.size(), expected.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_EQ(pts[i].x, expected[i].first) << i;
    EXPECT_EQ(pts[i].y, expected[i].second) << i;
  }
}

// The ticks at 0, 10 and 50 s give window 0 three records. 70 s enters window 1 and prints that 3,
// 190 s enters window 3 and prints 0 for the empty window 2, and 130 s steps back into window 2
// and prints window 1's 2.
TEST(Tally, WorkedExampleWithoutRestarts) {
  Counted run = runSteps(
      {0, 10 * kSecond, 50 * kSecond, 70 * kSecond, 100 * kSecond, 190 * kSecond, 130 * kSecond});
  EXPECT_EQ(run.progress, (Lines{"ppm=3\n", "ppm=0\n", "ppm=2\n"}));
  EXPECT_EQ(run.listing, (Lines{"0, 3\n", "1, 2\n", "2, 1\n", "3, 1\n"}));
  expectPoints(run.pts, {{0, 3}, {1, 2}, {2, 1}, {3, 1}});
}

TEST(Tally, WorkedExampleWithARestart) {
  // The restart moves the offset to window 1, so the next ticks 0 and 30 s join the record at 70 s
  // there. The last tick, 70 s, is then window 1 + 1 = 2 and prints the 3.
  Counted run = runSteps({0, 70 * kSecond, kRestart, 0, 30 * kSecond, 70 * kSecond});
  EXPECT_EQ(run.progress, (Lines{"ppm=1\n", "ppm=3\n"}));
  EXPECT_EQ(run.listing, (Lines{"0, 1\n", "1, 3\n", "2, 1\n"}));
  EXPECT_EQ(run.tally.windowOffset, 1);
}

// Before any record the current window and the offset are both 0, so a restart changes nothing.
TEST(Tally, NoRecords) {
  for (const std::vector<Step>& steps :
       {std::vector<Step>{}, std::vector<Step>{kRestart, kRestart}}) {
    Counted run = runSteps(steps);
    EXPECT_TRUE(run.progress.empty());
    EXPECT_TRUE(run.listing.empty());
    EXPECT_TRUE(run.pts.empty());
    EXPECT_EQ(run.tally.windowOffset, 0);
  }
}

struct EdgeCase {
  const char* name;
  std::vector<Step> steps;
  Lines progress;
  Lines listing;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EdgeCase& edge, std::ostream* os) { *os << edge.name; }

// Ticks divide truncating toward zero, so window 0 takes everything strictly between -60 s and 60
// s, while -60 s itself is window -1. Every change of window prints a line, also on a return to a
// window seen before. INT64_MAX / 60,000,000,000 is 153,722,867, which gives the extreme windows.
const EdgeCase kEdgeCases[] = {
    {"one record at tick 0", {0}, {}, {"0, 1\n"}},
    {"many records in one minute",
     {0, 1, 59 * kSecond, 60 * kSecond - 1, 30 * kSecond},
     {},
     {"0, 5\n"}},
    {"first record at one minute", {60 * kSecond}, {"ppm=0\n"}, {"1, 1\n"}},
    {"jump forward shows the empty window below",
     {0, 300 * kSecond},
     {"ppm=0\n"},
     {"0, 1\n", "5, 1\n"}},
    {"step backward adds up in the window",
     {60 * kSecond, 180 * kSecond, 60 * kSecond, 70 * kSecond},
     {"ppm=0\n", "ppm=0\n", "ppm=0\n"},
     {"1, 3\n", "3, 1\n"}},
    {"backward shows the window below the new one",
     {0, 0, 180 * kSecond, 60 * kSecond},
     {"ppm=0\n", "ppm=2\n"},
     {"0, 2\n", "1, 1\n", "3, 1\n"}},
    {"tick -1 is window 0", {-1, 0}, {}, {"0, 2\n"}},
    {"tick -60 s is window -1", {-60 * kSecond, 0}, {"ppm=0\n", "ppm=1\n"}, {"-1, 1\n", "0, 1\n"}},
    {"window 0 spans almost two minutes", {-(60 * kSecond - 1), 60 * kSecond - 1}, {}, {"0, 2\n"}},
    {"restart keeps the last window",
     {240 * kSecond, 250 * kSecond, kRestart, 0},
     {"ppm=0\n"},
     {"4, 3\n"}},
    {"restarts in a row act as one",
     {240 * kSecond, kRestart, kRestart, kRestart, 60 * kSecond},
     {"ppm=0\n", "ppm=1\n"},
     {"4, 1\n", "5, 1\n"}},
    {"restart before the first record", {kRestart, 60 * kSecond}, {"ppm=0\n"}, {"1, 1\n"}},
    {"extreme ticks",
     {INT64_MIN, INT64_MAX},
     {"ppm=0\n", "ppm=0\n"},
     {"-153722867, 1\n", "153722867, 1\n"}},
};

class TallyEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(TallyEdge, PrintsProgressAndListing) {
  const EdgeCase& c = GetParam();
  // The listing must not depend on the mode; only the progress lines may differ.
  for (Progress mode : {Progress::read, Progress::quiet, Progress::nowhere}) {
    Counted run = runSteps(c.steps, mode);
    EXPECT_EQ(run.progress, mode == Progress::read ? c.progress : Lines{});
    EXPECT_EQ(run.listing, c.listing);
    EXPECT_EQ(run.pts.size(), run.windows);
    EXPECT_EQ(run.tally.ppm.windows, 0u);  // the listing gave the counts back
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TallyEdge, testing::ValuesIn(kEdgeCases), CaseTestName());

TEST(Tally, WindowsInAnyOrderListAlikeWhetherTheProgressIsReadOrNot) {
  // Enough windows out of order, some of them again later and with runs of records, that the
  // counts put aside while nobody reads the progress are merged in several times.
  std::vector<Step> steps;
  // A fixed seed and wrapping unsigned arithmetic give the same steps on every run.
  uint64_t state = 12345;
  for (int i = 0; i < 400'000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift leaves 19 bits, 0 to 524,287, so minutes run from -100,000 to 424,287.
    const auto minute = static_cast<int64_t>(state >> 45) - 100'000;
    // One to three records a nanosecond apart. Below zero, truncation puts those with k > 0 one
    // window higher: minute -5 gives window -5 for k = 0 and -4 for k = 1.
    for (int k = 0; k <= i % 3; ++k) steps.push_back(minute * 60 * kSecond + k);
    if (i % 50'000 == 0) steps.push_back(kRestart);
  }
  Counted read = runSteps(steps, Progress::read);
  Counted quiet = runSteps(steps, Progress::quiet);
  // At least 65,536 entries are put aside before a merge, so the comparison needs this many
  // scattered windows to mean much.
  EXPECT_GT(read.windows, 200'000u);
  EXPECT_EQ(quiet.windows, read.windows);
  EXPECT_EQ(quiet.listing, read.listing);
  ASSERT_EQ(quiet.pts.size(), read.pts.size());
  for (size_t i = 0; i < read.pts.size(); ++i) {
    // An assertion rather than an expectation: the first difference ends the test instead of
    // reporting hundreds of thousands.
    ASSERT_EQ(quiet.pts[i].x, read.pts[i].x);
    ASSERT_EQ(quiet.pts[i].y, read.pts[i].y);
  }
}

// Entering windows 10 and 20 asks for the counts of 9 and 19, which must read as 0 without
// creating entries.
TEST(Tally, ProgressLookupAddsNoWindow) {
  Counted run = runSteps({0, 600 * kSecond, 1200 * kSecond});
  EXPECT_EQ(run.windows, 3u);
  EXPECT_EQ(run.listing, (Lines{"0, 1\n", "10, 1\n", "20, 1\n"}));
}

TEST(Tally, WindowArithmeticWrapsInsteadOfOverflowing) {
  // Restarts after the largest tick push the offset up by 153,722,867 windows each; past
  // INT64_MAX the windows wrap around to the most negative ones.
  Tally tally;
  std::vector<std::string> printed;
  LineSink out = [&](std::string_view text) { printed.emplace_back(text); };
  tally.windowOffset = INT64_MAX;
  // With the current window equal to the offset, tick 0 falls into it while it has no entry yet:
  // the entry is created, but no progress line is printed.
  tally.curWindow = INT64_MAX;
  countRecord(tally, 0, out);
  EXPECT_EQ(tally.curWindow, INT64_MAX);
  EXPECT_TRUE(printed.empty());
  countRecord(tally, 60 * kSecond, out);  // one above INT64_MAX
  EXPECT_EQ(tally.curWindow, INT64_MIN);
  EXPECT_EQ(printed, (Lines{"ppm=1\n"}));  // the window below INT64_MIN is INT64_MAX
  // The offset becomes INT64_MIN, so the largest tick lands 153,722,867 windows above it.
  rebase(tally);
  countRecord(tally, INT64_MAX, out);
  EXPECT_EQ(tally.curWindow, INT64_MIN + 153722867);

  std::vector<std::string> listing;
  std::vector<SeriesPoint> pts =
      listTally(tally, [&](std::string_view t) { listing.emplace_back(t); });
  // Order is that of signed windows, so the wrapped ones come first. No finishCounting is needed,
  // as a read progress line stores each count at once.
  EXPECT_EQ(listing, (Lines{"-9223372036854775808, 1\n", "-9223372036701052941, 1\n",
                            "9223372036854775807, 1\n"}));
  EXPECT_EQ(pts.front().x, -9223372036854775808.0);
}

TEST(Tally, CountsBeyondThe32BitRange) {
  Tally tally;
  LineSink out = [](std::string_view) {};
  // This record creates the entry that the bulk addition below writes to; without it the count
  // pointer would be null.
  countRecord(tally, 0, out);
  countRecordsInCurrentWindow(tally, (int64_t{1} << 40) - 1);  // as if that many were counted
  countRecord(tally, 1, out);
  std::vector<std::string> listing;
  std::vector<SeriesPoint> pts =
      listTally(tally, [&](std::string_view t) { listing.emplace_back(t); });
  // 1 + (2^40 - 1) + 1 = 2^40 + 1, which a double also holds exactly.
  EXPECT_EQ(listing, (Lines{"0, 1099511627777\n"}));
  EXPECT_EQ(pts[0].y, 1099511627777.0);
}

// Doubles hold whole numbers exactly below 2^53: a series whose windows reach it counts them
// from its first window, exactly, and only the offsets become doubles.
TEST(Tally, WindowsAtAndBeyond2To53AreCountedFromTheFirst) {
  constexpr int64_t k2To53 = int64_t{1} << 53;
  struct Row {
    const char* what;
    std::vector<int64_t> windows;  ///< one record each, with one-nanosecond windows
    std::optional<int64_t> origin;
    std::vector<double> xs;
  };
  const Row rows[] = {
      {"below 2^53",
       {k2To53 - 3, k2To53 - 1},
       std::nullopt,
       {9007199254740989.0, 9007199254740991.0}},
      {"negative, below 2^53", {-(k2To53 - 1), 0}, std::nullopt, {-9007199254740991.0, 0}},
      {"one window that the margin takes to 2^53", {k2To53 - 1}, k2To53 - 1, {0}},
      {"one window below that", {k2To53 - 2}, std::nullopt, {9007199254740990.0}},
      {"at 2^53", {k2To53 - 1, k2To53}, k2To53 - 1, {0, 1}},
      {"beyond 2^53", {k2To53 + 1, k2To53 + 2, k2To53 + 7}, k2To53 + 1, {0, 1, 6}},
      {"at -2^53", {-k2To53, -k2To53 + 5}, -k2To53, {0, 5}},
      {"epoch nanoseconds",
       {1736000000000000001, 1736000000000000002, 1736000000000049000},
       1736000000000000001,
       {0, 1, 48999}},
      {"every 64-bit window", {INT64_MIN, 0, INT64_MAX}, INT64_MIN, {0, 0x1p63, 0x1p64}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Tally tally;
    tally.ticksPerWindow = 1;
    for (const int64_t w : row.windows) countRecord(tally, w, {});
    finishCounting(tally);
    EXPECT_EQ(windowSpan(tally).first, row.windows.front());
    EXPECT_EQ(windowSpan(tally).last, row.windows.back());
    const std::optional<int64_t> origin = seriesOrigin(tally);
    EXPECT_EQ(origin, row.origin);
    Lines listing;
    const std::vector<SeriesPoint> pts = listTally(
        tally, [&](std::string_view t) { listing.emplace_back(t); }, origin.value_or(0));
    ASSERT_EQ(pts.size(), row.xs.size());
    for (size_t i = 0; i < pts.size(); ++i) {
      EXPECT_EQ(pts[i].x, row.xs[i]) << i;
      EXPECT_EQ(listing[i], std::to_string(row.windows[i]) + ", 1\n");  // the listing as ever
    }
  }
  Tally none;
  finishCounting(none);
  EXPECT_EQ(seriesOrigin(none), std::nullopt);
  EXPECT_EQ(offsetFromOrigin(INT64_MIN, INT64_MAX), -0x1p64);
  EXPECT_EQ(offsetFromOrigin(-5, 0), -5.0);
}

// The windows where a restart moved the offset: kept as the log is counted, each once.
TEST(Tally, KeepsTheWindowsWhereRestartsMovedTheOffset) {
  constexpr int64_t kMinute = 60 * kSecond;
  Tally tally;
  tally.keepsRestarts = true;
  rebase(tally);  // before any record: the offset stays
  countRecord(tally, 0, {});
  countRecord(tally, 3 * kMinute, {});
  rebase(tally);  // window 3
  rebase(tally);  // in a row: nothing more
  countRecord(tally, 2 * kMinute, {});
  rebase(tally);  // window 5
  countRecord(tally, -2 * kMinute, {});
  rebase(tally);  // back to window 3
  finishCounting(tally);
  EXPECT_EQ(takeRestartWindows(tally), (std::vector<int64_t>{3, 5}));
  EXPECT_TRUE(tally.restartWindows.empty());

  Tally quiet;  // not asked for: none kept
  countRecord(quiet, 3 * kMinute, {});
  rebase(quiet);
  EXPECT_TRUE(takeRestartWindows(quiet).empty());
}

// A million restarts between two windows: the list is folded as it grows and never holds more
// than a few thousand windows.
TEST(Tally, AMillionRestartsAmongFewWindowsKeepFewEntries) {
  constexpr int64_t kMinute = 60 * kSecond;
  Tally tally;
  tally.keepsRestarts = true;
  size_t most = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    countRecord(tally, i % 2 == 0 ? kMinute : -kMinute, {});
    rebase(tally);
    most = std::max(most, tally.restartWindows.size());
  }
  EXPECT_LE(most, 4096u);
  finishCounting(tally);
  EXPECT_EQ(takeRestartWindows(tally), (std::vector<int64_t>{0, 1}));
}

}  // namespace
