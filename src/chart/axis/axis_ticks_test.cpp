/*
 * Checks axisTicks on ranges that have ticks and on ranges that must have none. The helper
 * expectTicks splits the returned list by empty labels and compares each part with listed values,
 * positions within rounding, counts and labels exactly. The chart cases first pass their ends
 * through adjustAxisRange, so they cover the way from data range to ticks.
 */
#include "chart/axis/axis_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "chart/axis/axis_range.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwo53 = 9007199254740992.0;

struct Expected {
  std::vector<double> majorValues;
  // Needs one entry for each of majorValues, as expectTicks indexes both with the same i.
  std::vector<std::string> majorLabels;
  /// Includes the minor values that miss a major value only in their last bits.
  std::vector<double> minorValues;
};

/// Values must agree within rounding; the number of ticks and the labels exactly.
void expectTicks(double minimum, double maximum, const Expected& expected) {
  SCOPED_TRACE(testing::Message() << "range " << minimum << " to " << maximum);
  const std::vector<AxisTick> ticks = axisTicks(minimum, maximum);
  std::vector<const AxisTick*> major, minor;
  for (const AxisTick& t : ticks) (t.label.empty() ? minor : major).push_back(&t);
  // Major ticks come first.
  for (size_t i = 0; i < major.size(); ++i) EXPECT_EQ(major[i], &ticks[i]);

  // A failed ASSERT leaves only this helper, so the loops below never index past the expected
  // values and the calling test goes on.
  ASSERT_EQ(major.size(), expected.majorValues.size());
  ASSERT_EQ(minor.size(), expected.minorValues.size());
  // Relative to the maximum but never below 1e-9: 3e-6 for a range up to 3000, 1e-9 for -1 to 1.
  const double tolerance = 1e-9 * std::fmax(1, std::fabs(maximum));
  for (size_t i = 0; i < major.size(); ++i) {
    EXPECT_NEAR(major[i]->value, expected.majorValues[i], tolerance) << "major " << i;
    EXPECT_EQ(major[i]->label, expected.majorLabels[i]) << "major " << i;
  }
  for (size_t i = 0; i < minor.size(); ++i) {
    EXPECT_NEAR(minor[i]->value, expected.minorValues[i], tolerance) << "minor " << i;
    EXPECT_GE(minor[i]->value, minimum);
    EXPECT_LE(minor[i]->value, maximum);
    if (i > 0) {
      EXPECT_LT(minor[i - 1]->value, minor[i]->value);
    }
  }
}

TEST(AxisTicks, ExampleRanges) {
  struct Row {
    double minimum, maximum;
    Expected expected;
  };
  // For 0 to 100 the span is 10 times 10, and a third of that 10 is 3 in whole numbers: the major
  // step is 30, the minor step a third of it, 10. For 120 to 2800 the span is 26.8 times 100,
  // which gives 8: steps of 800 and, halved, 400.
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
        {"9999", "1e+04", "1e+04", "1e+04"},
        {9999.2, 9999.4, 9999.6, 9999.8, 10000, 10000.2, 10000.4, 10000.6, 10000.8}}},
  };
  for (const Row& row : rows) expectTicks(row.minimum, row.maximum, row.expected);
}

TEST(AxisTicks, MinorValueThatEqualsAMajorValueExactlyIsLeftOut) {
  // -0.6 is reached exactly by both steps, 0 and 0.6 only within rounding.
  const std::vector<AxisTick> ticks = axisTicks(-1, 1);
  int atMinusSixTenths = 0;
  // The count includes ticks[0] itself, so 1 means that no minor tick repeats its value.
  for (const AxisTick& t : ticks) atMinusSixTenths += t.value == ticks[0].value;
  EXPECT_EQ(ticks[0].label, "-0.6");
  EXPECT_EQ(atMinusSixTenths, 1);
}

TEST(AxisTicks, TicksAtTheRangeEndsAreExact) {
  const std::vector<AxisTick> ticks = axisTicks(0, 3000);
  // Steps of 1000 add up without rounding, so plain equality holds; index 3 is the last of the
  // four major ticks.
  EXPECT_EQ(ticks.front().value, 0);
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
  // Each row but the last is refused by isUsableRange. The last passes it, but 10 to the power
  // -324 is zero as a double, so majorStep finds no step.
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
  // 2^53 - 1 is exact while 2^53 + 1 rounds back to 2^53, so the upper end lies on the limit that
  // isUsableRange excludes.
  EXPECT_TRUE(axisTicks(huge.minimum, huge.maximum).empty());
}

TEST(AxisTicks, LargestUsableRangesStillHaveTicks) {
  // The span 3 gives a major step of 1 and a minor step of 0.5, too small to change the first
  // value here: the minor loop ends by its check for an unchanged sum.
  EXPECT_FALSE(axisTicks(kTwo53 - 4, kTwo53 - 1).empty());
  EXPECT_FALSE(axisTicks(-(kTwo53 - 1), kTwo53 - 1).empty());
  // A subnormal span still has ticks while the power of ten below it stays above zero.
  EXPECT_FALSE(axisTicks(0, 1e-310).empty());
}

}  // namespace
