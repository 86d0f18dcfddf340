/*
 * Checks the number of empty windows and the listing that fills them in, on tallies built from
 * plain lists of window numbers. Each listing line is also parsed back and compared with the chart
 * point at the same index.
 */
#include "tally/empty_windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

/// A tally with one record in each window (as if each record's tick were its window).
Tally tallyOf(const std::vector<int64_t>& windows) {
  Tally tally;
  // With one tick per window, the tick passed to countRecord is the window number itself.
  tally.ticksPerWindow = 1;
  LineSink ignore = [](std::string_view) {};
  for (int64_t w : windows) countRecord(tally, w, ignore);
  return tally;
}

TEST(EmptyWindows, ListedBetweenTheFirstAndTheLastWithCountZero) {
  struct Case {
    const char* name;
    std::vector<int64_t> windows;  // counted in this order, one record each
    uint64_t empty;
    Lines listing;
  };
  // For the windows 0, 3 and 1 the count is 3 - 0 - (3 - 1) = 1, which is window 2.
  const Case cases[] = {
      {"no windows", {}, 0, {}},
      {"one window", {7}, 0, {"7, 1\n"}},
      {"no gap", {3, 4, 4}, 0, {"3, 1\n", "4, 2\n"}},
      {"a gap", {0, 3, 1}, 1, {"0, 1\n", "1, 1\n", "2, 0\n", "3, 1\n"}},
      {"negative windows", {-2, 1}, 2, {"-2, 1\n", "-1, 0\n", "0, 0\n", "1, 1\n"}},
      {"the wrap",
       {INT64_MAX, INT64_MAX - 2},
       1,
       {"9223372036854775805, 1\n", "9223372036854775806, 0\n", "9223372036854775807, 1\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tally tally = tallyOf(c.windows);
    // Counted before the listing, which gives the tally's counts back.
    EXPECT_EQ(countEmptyWindows(tally), c.empty);
    Lines listing;
    std::vector<SeriesPoint> pts = listTallyWithEmptyWindows(
        tally, [&](std::string_view line) { listing.emplace_back(line); });
    EXPECT_EQ(listing, c.listing);
    ASSERT_EQ(pts.size(), c.listing.size());
    for (size_t i = 0; i < pts.size(); ++i) {
      long long window = 0, count = 0;
      ASSERT_EQ(std::sscanf(c.listing[i].c_str(), "%lld, %lld", &window, &count), 2);
      // Both sides are rounded to double, so windows near INT64_MAX are told apart by the listing
      // text alone.
      EXPECT_EQ(pts[i].x, static_cast<double>(window));
      EXPECT_EQ(pts[i].y, static_cast<double>(count));
    }
  }
}

TEST(EmptyWindows, CountedAcrossTheWholeRangeWithoutOverflow) {
  // The span is 2^64 - 1, too large for int64_t; less 1 for two windows, it gives UINT64_MAX - 1.
  EXPECT_EQ(countEmptyWindows(tallyOf({INT64_MIN, INT64_MAX})), UINT64_MAX - 1);
  EXPECT_EQ(countEmptyWindows(tallyOf({INT64_MIN, 0, INT64_MAX})), UINT64_MAX - 2);
}

}  // namespace
