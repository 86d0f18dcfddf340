#include "tally/window_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tally/case_test_name.h"

namespace {

struct Pattern {
  const char* name;
  std::function<std::vector<int64_t>()> windows;  // in the order they are counted
};

std::vector<int64_t> steps(int64_t from, int64_t step, int count) {
  std::vector<int64_t> windows;
  for (int i = 0; i < count; ++i) windows.push_back(from + step * i);
  return windows;
}

const Pattern kPatterns[] = {
    {"ascending by one", [] { return steps(0, 1, 3000); }},
    {"descending", [] { return steps(3000, -1, 3000); }},
    {"multiples of a prime", [] { return steps(172933, 172933, 3000); }},
    {"evens, then odds",
     [] {
       std::vector<int64_t> windows = steps(0, 2, 2000);
       for (int64_t w : steps(1, 2, 2000)) windows.push_back(w);
       return windows;
     }},
    {"random, with repeats",
     [] {
       std::mt19937_64 random(7);
       std::vector<int64_t> windows;
       for (int i = 0; i < 6000; ++i)
         windows.push_back(static_cast<int64_t>(random() % 4000) - 2000);
       return windows;
     }},
    {"mostly ascending with steps back",
     [] {
       std::vector<int64_t> windows;
       for (int64_t w = 0; w < 3000; ++w) windows.push_back(w % 700 == 0 ? w / 3 : w);
       return windows;
     }},
    {"over the whole range, with neighbours",
     [] {
       // Blocks whose windows span nearly all of int64_t, and windows next to stored ones.
       std::mt19937_64 random(5);
       std::vector<int64_t> windows;
       for (int i = 0; i < 3000; ++i) {
         auto window = static_cast<int64_t>(random());
         windows.push_back(window);
         if (i % 3 == 0) windows.push_back(static_cast<int64_t>(static_cast<uint64_t>(window) + 1));
       }
       return windows;
     }},
    {"spread far from even, shuffled",
     [] {
       // Powers of two and the windows around them: the spread of a block's first and last
       // windows says little about where one between them goes.
       std::vector<int64_t> windows;
       for (int shift = 0; shift < 62; ++shift)
         for (int64_t near = -20; near <= 20; ++near)
           windows.push_back((int64_t{1} << shift) + near);
       std::shuffle(windows.begin(), windows.end(), std::mt19937_64(3));
       return windows;
     }},
    {"shuffled, enough for several index groups",
     [] {
       std::vector<int64_t> windows = steps(0, 1, 400'000);
       std::shuffle(windows.begin(), windows.end(), std::mt19937_64(13));
       return windows;
     }},
    {"extremes",
     [] { return std::vector<int64_t>{INT64_MAX, INT64_MIN, 0, -1, INT64_MAX - 1, 1}; }},
};

void PrintTo(const Pattern& pattern, std::ostream* os) { *os << pattern.name; }

class WindowCountsPattern : public testing::TestWithParam<Pattern> {};

using Pairs = std::vector<std::pair<int64_t, int64_t>>;

/// What a listing shows.
Pairs listed(const WindowCounts& counts) {
  Pairs pairs;
  forEachWindow(counts, [&](int64_t window, int64_t count) { pairs.emplace_back(window, count); });
  return pairs;
}

TEST_P(WindowCountsPattern, AgreesWithAnOrderedMap) {
  WindowCounts counts;
  std::map<int64_t, int64_t> expected;
  for (int64_t window : GetParam().windows()) {
    // What the tally does for a record in a new window: look at the window below, then count.
    int64_t below = static_cast<int64_t>(static_cast<uint64_t>(window) - 1);  // wraps at the bottom
    ASSERT_EQ(countOf(counts, below), expected.count(below) ? expected[below] : 0);
    int64_t belowOnTheWay = -1;
    ++countSlot(counts, window, belowOnTheWay);
    ASSERT_EQ(belowOnTheWay, expected.count(below) ? expected[below] : 0) << window;
    ++expected[window];
  }
  EXPECT_EQ(listed(counts), Pairs(expected.begin(), expected.end()));
  EXPECT_EQ(counts.windows, expected.size());
  for (auto [window, count] : expected) EXPECT_EQ(countOf(counts, window), count);
  // Every block at least half full.
  EXPECT_LE(storedBytes(counts),
            2 * 2 * sizeof(int64_t) * counts.windows + sizeof(WindowCounts::Block));

  // Taking the windows gives the same pairs and leaves nothing.
  Pairs taken;
  takeWindows(counts, [&](int64_t window, int64_t count) { taken.emplace_back(window, count); });
  EXPECT_EQ(taken, Pairs(expected.begin(), expected.end()));
  EXPECT_EQ(counts.windows, 0u);
  EXPECT_EQ(countOf(counts, expected.begin()->first), 0);
}

TEST_P(WindowCountsPattern, CountsPutAsideAgreeWithAnOrderedMap) {
  // The first third stored as the tally stores windows while the progress is read (blocks with
  // room in them), the rest put aside where that is allowed, with runs of records and counts
  // merged in on the way.
  std::vector<int64_t> windows = GetParam().windows();
  WindowCounts counts;
  std::map<int64_t, int64_t> expected;
  for (size_t i = 0; i < windows.size(); ++i) {
    const int64_t records = static_cast<int64_t>(i % 4) + 1;
    int64_t below = 0;
    int64_t& count = i < windows.size() / 3 ? countSlot(counts, windows[i], below)
                                            : deferredCountSlot(counts, windows[i]);
    for (int64_t r = 0; r < records; ++r) ++count;
    expected[windows[i]] += records;
    if (i == windows.size() / 2) mergePendingCounts(counts);
  }
  mergePendingCounts(counts);
  EXPECT_EQ(listed(counts), Pairs(expected.begin(), expected.end()));
  EXPECT_EQ(counts.windows, expected.size());
  for (auto [window, count] : expected) EXPECT_EQ(countOf(counts, window), count);
  // Merging leaves every block full but the last.
  EXPECT_LE(storedBytes(counts),
            2 * sizeof(int64_t) * counts.windows + sizeof(WindowCounts::Block));
  // The structure goes on as before after a merge.
  int64_t below = -1;
  const int64_t top = expected.rbegin()->first;
  if (top < INT64_MAX) {
    ++countSlot(counts, top + 1, below);
    EXPECT_EQ(below, expected.rbegin()->second);
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, WindowCountsPattern, testing::ValuesIn(kPatterns),
                         CaseTestName());

TEST(WindowCounts, AscendingWindowsTakeSixteenBytesEach) {
  // A window and its count, and nothing more: the bytes a listing of them would need.
  WindowCounts counts;
  int64_t below;
  for (int64_t window = 0; window < 300'000; ++window) ++countSlot(counts, window * 3, below);
  EXPECT_LE(storedBytes(counts), 16 * counts.windows + sizeof(WindowCounts::Block));
}

TEST(WindowCounts, WindowsInAnyOrderFillTheirBlocksWell) {
  // Neighbours take the entries that a full block has no room for: well above the half that
  // splitting alone would leave, in random order and in descending order.
  for (bool descending : {false, true}) {
    std::mt19937_64 random(11);
    WindowCounts counts;
    int64_t below;
    for (int64_t i = 0; i < 300'000; ++i) {
      int64_t window = descending ? -i : static_cast<int64_t>(random() >> 1);
      ++countSlot(counts, window, below);
    }
    EXPECT_LE(storedBytes(counts), 20 * counts.windows) << descending;
    EXPECT_EQ(listed(counts).size(), counts.windows);
  }
}

TEST(WindowCounts, LookupOfAnAbsentWindowAddsNothing) {
  WindowCounts counts;
  EXPECT_EQ(countOf(counts, 5), 0);
  int64_t below = -1;
  ++countSlot(counts, 5, below);
  EXPECT_EQ(below, 0);
  EXPECT_EQ(countOf(counts, 4), 0);
  EXPECT_EQ(countOf(counts, 6), 0);
  EXPECT_EQ(counts.windows, 1u);
}

}  // namespace
