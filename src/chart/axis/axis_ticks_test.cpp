/*
 * Pins the ticks that axisTicks chooses by calling it on literal ranges and comparing the returned
 * list with expected positions and labels. Plain ranges mostly go through expectTicks, which
 * splits the list by empty label and allows for rounding in the positions. Later tests build an
 * AxisRange, set its origin or logarithmic flag through a small helper, and compare the label
 * texts that majorLabels extracts. Positions and texts are checked apart because a label may be
 * rounded or, on a counted axis, name the origin plus the position. The tests share no mutable
 * state, so their order does not matter.
 */
#include "chart/axis/axis_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "chart/axis/axis_range.h"
#include "chart/axis/tick_label.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// From 2^53 upwards neighbouring doubles are at least 2 apart, so adding 1 may leave a value
// unchanged.
constexpr double kTwo53 = 9007199254740992.0;

struct Expected {
  std::vector<double> majorValues;
  // Parallel to majorValues and of the same length: expectTicks checks the tick count against
  // majorValues alone, then reads both lists with one index.
  std::vector<std::string> majorLabels;
  /// Includes the minor values that miss a major value only in their last bits.
  std::vector<double> minorValues;
};

/// Values must agree within rounding; the number of ticks and the labels exactly.
void expectTicks(double minimum, double maximum, const Expected& expected) {
  SCOPED_TRACE(testing::Message() << "range " << minimum << " to " << maximum);
  const std::vector<AxisTick> ticks = axisTicks(minimum, maximum);
  // The pointers refer into `ticks`, which stays unchanged to the end of the function; keeping
  // addresses rather than copies is what lets the next loop check each major tick's place in the
  // list.
  std::vector<const AxisTick*> major, minor;
  for (const AxisTick& t : ticks) (t.label.empty() ? minor : major).push_back(&t);
  // Major ticks come first.
  for (size_t i = 0; i < major.size(); ++i) EXPECT_EQ(major[i], &ticks[i]);

  // Both counts must match before the loops index the expected lists. A failed ASSERT returns from
  // this helper only, so the calling test still goes on to its next range.
  ASSERT_EQ(major.size(), expected.majorValues.size());
  ASSERT_EQ(minor.size(), expected.minorValues.size());
  // Scales with the upper end but never drops below 1e-9: a maximum of 12000 allows 1.2e-5, a
  // maximum of 1 or less allows 1e-9.
  const double tolerance = 1e-9 * std::fmax(1, std::fabs(maximum));
  for (size_t i = 0; i < major.size(); ++i) {
    EXPECT_NEAR(major[i]->value, expected.majorValues[i], tolerance) << "major " << i;
    EXPECT_EQ(major[i]->label, expected.majorLabels[i]) << "major " << i;
  }
  for (size_t i = 0; i < minor.size(); ++i) {
    EXPECT_NEAR(minor[i]->value, expected.minorValues[i], tolerance) << "minor " << i;
    // The bounds get no tolerance, unlike the values: a minor tick that rounding pushes past an
    // end by a single bit fails here.
    EXPECT_GE(minor[i]->value, minimum);
    EXPECT_LE(minor[i]->value, maximum);
    if (i > 0) {
      // Strictly ascending, so a minor value listed twice fails as well as one out of order.
      EXPECT_LT(minor[i - 1]->value, minor[i]->value);
    }
  }
}

TEST(AxisTicks, ExampleRanges) {
  struct Row {
    double minimum, maximum;
    Expected expected;
  };
  const Row rows[] = {
      {-1, 1, {{-0.6, 0, 0.6}, {"-0.6", "0", "0.6"}, {-0.8, -0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8}}},
      {0,
       59,
       {{0, 10, 20, 30, 40, 50}, {"0", "10", "20", "30", "40", "50"}, {5, 15, 25, 35, 45, 55}}},
      {-30,
       29,
       {{-30, -20, -10, 0, 10, 20},
        {"-30", "-20", "-10", "0", "10", "20"},
        {-25, -15, -5, 5, 15, 25}}},
      {0, 100, {{0, 30, 60, 90}, {"0", "30", "60", "90"}, {10, 20, 40, 50, 70, 80, 100}}},
      {0, 3000, {{0, 1000, 2000, 3000}, {"0", "1000", "2000", "3000"}, {500, 1500, 2500}}},
      {120, 2800, {{800, 1600, 2400}, {"800", "1600", "2400"}, {400, 1200, 2000, 2800}}},
      {1000,
       1200,
       {{1020, 1080, 1140, 1200},
        {"1020", "1080", "1140", "1200"},
        {1000, 1040, 1060, 1100, 1120, 1160, 1180}}},
      {100,
       12000,
       {{3000, 6000, 9000, 12000},
        {"3000", "6000", "9000", "1.2e+04"},
        {1000, 2000, 4000, 5000, 7000, 8000, 10000, 11000}}},
      {11,
       13,
       {{11.4, 12, 12.6},
        {"11.4", "12", "12.6"},
        {11, 11.2, 11.6, 11.8, 12, 12.2, 12.4, 12.6, 12.8, 13}}},
      {9999,
       10001,
       {{9999, 9999.6, 10000.2, 10000.8},
        {"9999", "9999.6", "10000", "10001"},  // four digits would repeat "1e+04"
        {9999.2, 9999.4, 9999.6, 9999.8, 10000, 10000.2, 10000.4, 10000.6, 10000.8}}},
  };
  for (const Row& row : rows) expectTicks(row.minimum, row.maximum, row.expected);
}

TEST(AxisTicks, MinorValueThatEqualsAMajorValueExactlyIsLeftOut) {
  // -0.6 is reached exactly by both steps, 0 and 0.6 only within rounding.
  const std::vector<AxisTick> ticks = axisTicks(-1, 1);
  int atMinusSixTenths = 0;
  // Compares with ==, not within a tolerance, and adds 1 per match. ticks[0] matches itself, so a
  // total of 1 means that no minor tick repeats the value; a minor tick kept at -0.6 would make it
  // 2.
  for (const AxisTick& t : ticks) atMinusSixTenths += t.value == ticks[0].value;
  EXPECT_EQ(ticks[0].label, "-0.6");
  EXPECT_EQ(atMinusSixTenths, 1);
}

TEST(AxisTicks, TicksAtTheRangeEndsAreExact) {
  const std::vector<AxisTick> ticks = axisTicks(0, 3000);
  EXPECT_EQ(ticks.front().value, 0);
  // Index 3 is the last of the four major ticks 0, 1000, 2000 and 3000. The list's back would be a
  // minor tick, 2500, because the minor ticks follow the major ones.
  EXPECT_EQ(ticks[3].value, 3000);
}

TEST(AxisTicks, ChartCases) {
  // No data: both axes run from -1 to 1.
  const AxisRange none = adjustAxisRange(kInf, -kInf);
  expectTicks(none.minimum, none.maximum,
              {{-0.6, 0, 0.6}, {"-0.6", "0", "0.6"}, {-0.8, -0.4, -0.2, 0, 0.2, 0.4, 0.6, 0.8}});

  // One window 12 with count 37.
  const AxisRange x = adjustAxisRange(12, 12);
  expectTicks(x.minimum, x.maximum,
              {{11.4, 12, 12.6},
               {"11.4", "12", "12.6"},
               {11, 11.2, 11.6, 11.8, 12, 12.2, 12.4, 12.6, 12.8, 13}});
  const AxisRange y = adjustAxisRange(37, 37);
  expectTicks(y.minimum, y.maximum,
              {{36, 36.6, 37.2, 37.8},
               {"36", "36.6", "37.2", "37.8"},
               {36.2, 36.4, 36.6, 36.8, 37, 37.2, 37.4, 37.6, 37.8}});

  // One window at 5 with count 5: the label 6 stands at the upper end.
  const AxisRange five = adjustAxisRange(5, 5);
  expectTicks(
      five.minimum, five.maximum,
      {{4.2, 4.8, 5.4, 6}, {"4.2", "4.8", "5.4", "6"}, {4, 4.4, 4.6, 4.8, 5, 5.2, 5.4, 5.6, 5.8}});

  // Several windows all counting 1.
  const AxisRange one = adjustAxisRange(1, 1);
  // Only the labels are compared here, so this case leaves the minor ticks and the exact positions
  // open.
  const std::vector<AxisTick> ticks = axisTicks(one.minimum, one.maximum);
  std::vector<std::string> labels;
  for (const AxisTick& t : ticks) {
    if (!t.label.empty()) labels.push_back(t.label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "0.6", "1.2", "1.8"}));
}

TEST(AxisTicks, RangesWithoutUsableStepsHaveNoTicks) {
  struct Case {
    double minimum, maximum;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {kTwo53, kTwo53 + 2},
      {-kTwo53, 0},
      {0, kTwo53},
      {-1e308, 1e308},  // the difference is infinite
      {1, 1},
      {2, 1},
      {nan, 1},
      {0, nan},
      {-kInf, kInf},
      {0, 5e-324},  // too small a difference for a power of ten
  };
  for (const Case& c : cases)
    EXPECT_TRUE(axisTicks(c.minimum, c.maximum).empty()) << c.minimum << " to " << c.maximum;
  // Adjusting such an end no longer separates the ends.
  const AxisRange huge = adjustAxisRange(kTwo53, kTwo53);
  EXPECT_TRUE(axisTicks(huge.minimum, huge.maximum).empty());
}

TEST(AxisTicks, LargestUsableRangesStillHaveTicks) {
  // Just below 2^53 whole numbers are still distinct doubles, so steps of one separate the values.
  // The next range is nearly 2^54 wide: the limit applies to the ends, not to their difference.
  EXPECT_FALSE(axisTicks(kTwo53 - 4, kTwo53 - 1).empty());
  EXPECT_FALSE(axisTicks(-(kTwo53 - 1), kTwo53 - 1).empty());
  // Even a width below the smallest normal double has ticks, in contrast to the 5e-324 of the test
  // above.
  EXPECT_FALSE(axisTicks(0, 1e-310).empty());
}

// Keeps the list's order, which is ascending by value for major ticks, so callers can compare the
// result with a literal list.
std::vector<std::string> majorLabels(const std::vector<AxisTick>& ticks) {
  std::vector<std::string> labels;
  for (const AxisTick& t : ticks) {
    if (isMajor(t)) labels.push_back(t.label);
  }
  return labels;
}

// A set drops repeats, so its size falls short when two labels are equal. An empty list counts as
// distinct.
bool distinct(const std::vector<std::string>& labels) {
  return std::set<std::string>(labels.begin(), labels.end()).size() == labels.size();
}

// Four significant digits repeat on these ranges; their labels take the fewest digits that tell
// them apart, so that one digit fewer would repeat one again.
TEST(AxisTicks, RepeatingLabelsTakeTheFewestDigitsThatTellThemApart) {
  struct Row {
    const char* what;
    double minimum, maximum;
    // The fewest significant digits that keep this row's labels apart. Around 1e6 with a step of
    // 10 that is 6: five digits would write 1000010 as 1000000, which is already the label before
    // it.
    int digits;
    std::vector<std::string> labels;
  };
  const Row rows[] = {
      {"a flat 1e6", 999999, 1000001, 7, {"999999", "999999.6", "1000000", "1000001"}},
      {"around 1e6, a step of 10", 999985, 1000015, 6, {"999990", "1000000", "1000010"}},
      {"three hours of epoch minutes", 28933333, 28933513, 7, {"28933380", "28933440", "28933500"}},
      {"two epoch minutes", 28933333, 28933334, 9, {"28933333.2", "28933333.5", "28933333.8"}},
      {"five epoch minutes",
       28933333,
       28933337,
       8,
       {"28933333", "28933334", "28933335", "28933336", "28933337"}},
      {"one epoch minute",
       28933332,
       28933334,
       9,
       {"28933332", "28933332.6", "28933333.2", "28933333.8"}},
      {"negative", -1000001, -999999, 7, {"-1000001", "-1000000", "-999999.6", "-999999"}},
      {"huge",
       1e15 - 1,
       1e15 + 1,
       16,
       {"999999999999999.1", "999999999999999.8", "1000000000000000", "1000000000000001"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<AxisTick> ticks = axisTicks(row.minimum, row.maximum);
    EXPECT_EQ(majorLabels(ticks), row.labels);
    std::vector<std::string> fewer;
    for (const AxisTick& t : ticks) {
      // Formats the same tick values again with one digit fewer. At least one repeat must appear,
      // otherwise axisTicks used more digits than it needed.
      if (isMajor(t)) fewer.push_back(formatTickLabel(t.value, 4, row.digits - 1));
    }
    // Also fails when there are no major ticks at all, since an empty list is distinct.
    EXPECT_FALSE(distinct(fewer)) << row.digits - 1 << " digits: " << testing::PrintToString(fewer);
  }
}

// The ends are axis values counted from `origin`: value v stands for window origin + v. This keeps
// the doubles small while the window numbers need all 64 bits.
AxisRange countedRange(double minimum, double maximum, int64_t origin) {
  AxisRange range(minimum, maximum);
  range.origin = origin;
  return range;
}

// Windows at and beyond 2^53, counted from the first: ticks at whole windows, every major label
// the window in full.
TEST(AxisTicks, CountedFromAnOriginTheLabelsNameWholeWindowsExactly) {
  // An integer, because origins such as 2^53 + 1 have no double of their own.
  constexpr int64_t kTwo53i = int64_t{1} << 53;
  struct Row {
    const char* what;
    AxisRange range;
    std::vector<double> majorValues;
    std::vector<std::string> labels;
    std::vector<double> minorValues;
  };
  // Steps are multiples counted from window 0, not from the origin. With origin 2^53 + 1 and a
  // step of 2, value 0 is an odd window, so the major ticks fall on values 1, 3, 5 and 7, and
  // value 1 is labelled 9007199254740994.
  const Row rows[] = {
      {"one window at 2^53 - 1",
       countedRange(-1, 1, kTwo53i - 1),
       {-1, 0, 1},
       {"9007199254740990", "9007199254740991", "9007199254740992"},
       {-0.5, 0.5}},
      {"two windows at 2^53",
       countedRange(0, 1, kTwo53i),
       {0, 1},
       {"9007199254740992", "9007199254740993"},
       {0.5}},
      {"eight windows beyond 2^53, a step of two",
       countedRange(0, 7, kTwo53i + 1),
       {1, 3, 5, 7},
       {"9007199254740994", "9007199254740996", "9007199254740998", "9007199254741000"},
       {0, 2, 4, 6}},
      {"a hundred windows below -2^62",
       countedRange(0, 100, -(int64_t{1} << 62) - 3),
       {7, 37, 67, 97},
       {"-4611686018427387900", "-4611686018427387870", "-4611686018427387840",
        "-4611686018427387810"},
       {17, 27, 47, 57, 77, 87}},
      // No tick beyond the last 64-bit window: it would name no window.
      {"the last window",
       countedRange(-1, 1, INT64_MAX),
       {-1, 0},
       {"9223372036854775806", "9223372036854775807"},
       {-0.5, 0.5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<double> majors, minors;
    const std::vector<AxisTick> ticks = axisTicks(row.range);
    for (const AxisTick& t : ticks) (isMajor(t) ? majors : minors).push_back(t.value);
    // Exact comparison suits these rows: the expected positions are whole numbers or halves, which
    // doubles of this size hold exactly.
    EXPECT_EQ(majors, row.majorValues);
    EXPECT_EQ(majorLabels(ticks), row.labels);
    EXPECT_EQ(minors, row.minorValues);
  }

  // Every window of 64 bits: majors at multiples of the step, labelled in full.
  const std::vector<AxisTick> all = axisTicks(countedRange(0, 0x1p64 - 1, INT64_MIN));
  EXPECT_EQ(majorLabels(all),
            (std::vector<std::string>{"-6000000000000000000", "0", "6000000000000000000"}));

  // Long labels: the step grows until the ticks fit the count asked for.
  const AxisRange wide = countedRange(0, 49000, 1736000000000000000);
  // With no bound the step is 10000, giving offsets 0 to 40000 from the origin. A bound of 3
  // raises it to 20000.
  EXPECT_EQ(majorLabels(axisTicks(wide)).size(), 5u);
  EXPECT_EQ(majorLabels(axisTicks(wide, 3)),
            (std::vector<std::string>{"1736000000000000000", "1736000000000020000",
                                      "1736000000000040000"}));
  // Steps of 30000 and 40000 would each still leave two multiples in the range; 50000 leaves one,
  // at the origin itself.
  EXPECT_EQ(majorLabels(axisTicks(wide, 1)), (std::vector<std::string>{"1736000000000000000"}));
}

// A plain range bounded in its majors: the step grows along the same ladder, and each label
// tells its value from those a step away, so that a lone label still names its tick.
TEST(AxisTicks, PlainRangesBoundedInTheirMajorTicks) {
  const AxisRange seconds(1767225590, 1767226210);
  // A bound of 0 means no bound, so the result must match the overload that takes two doubles.
  EXPECT_EQ(majorLabels(axisTicks(seconds, 0)), majorLabels(axisTicks(1767225590, 1767226210)));
  EXPECT_EQ(majorLabels(axisTicks(seconds, 4)),
            (std::vector<std::string>{"1767225600", "1767225800", "1767226000", "1767226200"}));
  // A step of 300 would give 0, 300, 600 and 900, one too many; 400 leaves three.
  EXPECT_EQ(majorLabels(axisTicks(AxisRange(-1, 1001), 3)),
            (std::vector<std::string>{"0", "400", "800"}));
  // Alone, 100000004 would be "1e+08" in four digits.
  EXPECT_EQ(majorLabels(axisTicks(AxisRange(100000002.5, 100000005.5), 1)),
            (std::vector<std::string>{"100000004"}));
}

// Both ends must be above 0 for the range to have ticks, as the last checks of the next test show.
AxisRange logarithmicRange(double minimum, double maximum) {
  AxisRange range(minimum, maximum);
  range.logarithmic = true;
  return range;
}

TEST(AxisTicks, LogarithmicAtOneTwoAndFiveTimesThePowersOfTen) {
  struct Row {
    const char* what;
    double minimum, maximum;
    std::vector<std::string> labels;
    std::vector<double> minorValues;
  };
  // The wider the range, the fewer multiples get a label: 1, 2 and 5 over three decades, the
  // powers alone over seven, every second power at 10^18. Multiples that lose their label become
  // minor ticks, until at 10^18 just the skipped powers remain as minor ticks.
  const Row rows[] = {
      {"three decades",
       1,
       1000,
       {"1", "2", "5", "10", "20", "50", "100", "200", "500", "1000"},
       {3, 4, 6, 7, 8, 9, 30, 40, 60, 70, 80, 90, 300, 400, 600, 700, 800, 900}},
      {"within a decade and a bit", 20, 120, {"20", "50", "100"}, {30, 40, 60, 70, 80, 90}},
      {"below 1", 0.5, 2, {"0.5", "1", "2"}, {0.6, 0.7, 0.8, 0.9}},
      {"seven decades: the powers alone",
       1,
       1e7,
       {"1", "10", "100", "1000", "10000", "100000", "1000000", "10000000"},
       {2,       3,       4,       5,       6,       7,      8,      9,      20,      30,
        40,      50,      60,      70,      80,      90,     200,    300,    400,     500,
        600,     700,     800,     900,     2000,    3000,   4000,   5000,   6000,    7000,
        8000,    9000,    20000,   30000,   40000,   50000,  60000,  70000,  80000,   90000,
        200000,  300000,  400000,  500000,  600000,  700000, 800000, 900000, 2000000, 3000000,
        4000000, 5000000, 6000000, 7000000, 8000000, 9000000}},
      {"from 10^9: plain no more",
       1e8,
       1e10,
       {"100000000", "200000000", "500000000", "1e+09", "2e+09", "5e+09", "1e+10"},
       {3e8, 4e8, 6e8, 7e8, 8e8, 9e8, 3e9, 4e9, 6e9, 7e9, 8e9, 9e9}},
      {"nineteen decades: every second power",
       1,
       1e18,
       {"1", "100", "10000", "1000000", "100000000", "1e+10", "1e+12", "1e+14", "1e+16", "1e+18"},
       {10, 1000, 100000, 1e7, 1e9, 1e11, 1e13, 1e15, 1e17}},
      {"no 1, 2 or 5 within: the linear ticks",
       260,
       300,
       {"260", "270", "280", "290", "300"},
       {265, 275, 285, 295}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<double> minors;
    const std::vector<AxisTick> ticks = axisTicks(logarithmicRange(row.minimum, row.maximum));
    for (const AxisTick& t : ticks) {
      if (!isMajor(t)) minors.push_back(t.value);
    }
    EXPECT_EQ(majorLabels(ticks), row.labels);
    // Guards the indexing below. In the test body itself a failed ASSERT ends the whole test, so
    // later rows do not run.
    ASSERT_EQ(minors.size(), row.minorValues.size());
    for (size_t i = 0; i < minors.size(); ++i)
      EXPECT_NEAR(minors[i], row.minorValues[i], 1e-9 * row.minorValues[i]) << i;
  }
  EXPECT_TRUE(axisTicks(logarithmicRange(0, 10)).empty());  // no place for 0
  EXPECT_TRUE(axisTicks(logarithmicRange(-1, 10)).empty());
  EXPECT_FALSE(axisTicks(logarithmicRange(5e-324, 1)).empty());  // the smallest double
}

}  // namespace
