/*
 * Checks how data ends and fixed limits become an axis range, and where values stand on it. Two
 * tables feed adjustAxisRange and axisRange row by row and compare the ends exactly. The second
 * table also requires every range to be usable, so its rows keep fixed ends in order, and above 0
 * on a logarithmic axis. The last test switches one range from logarithmic to linear to compare
 * positions.
 */
#include "chart/axis/axis_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(AdjustAxisRange, FillsInOrdersAndWidens) {
  struct Case {
    double minimum, maximum, adjustedMinimum, adjustedMaximum;
  };
  // Without data both ends turn into 0 and are then widened to -1 and 1. In the row from minus
  // infinity to 7 only the infinite end is replaced.
  const Case cases[] = {
      {kInf, -kInf, -1, 1},  // no data seen
      {12, 12, 11, 13},      // one window
      {37, 37, 36, 38},      // one count
      {5, 3, 3, 5},          // inverted: swapped, not rejected
      {-kInf, 7, 0, 7},     {-30, 29, -30, 29}, {kInf, kInf, -1, 1},
  };
  for (const Case& c : cases) {
    const AxisRange r = adjustAxisRange(c.minimum, c.maximum);
    // The message names the row's input, since these rows carry no description.
    EXPECT_EQ(r.minimum, c.adjustedMinimum) << c.minimum << " to " << c.maximum;
    EXPECT_EQ(r.maximum, c.adjustedMaximum) << c.minimum << " to " << c.maximum;
  }
}

// Fixed ends stand as given; the other end is the data's, as adjusted without them, kept on
// its side of the fixed one. A logarithmic range runs over the data above 0.
TEST(AxisRangeWithLimits, FixedEndsAndTheLogarithmicScale) {
  struct Case {
    const char* what;
    double minimum, maximum, smallestPositive;
    AxisLimits limits;
    double low, high;
  };
  // An empty limit leaves that end to the data, so {0.0, none, false} fixes the minimum alone.
  const std::optional<double> none;
  // The "from zero, one count" row shows the order of steps: 37 is first widened to 36 and 38,
  // then 0 replaces the 36, and 38 stays. In the last row the data's 30 to 300 gets 10 as its
  // maximum, and the minimum, now above it, becomes 10 / 2 = 5.
  const Case cases[] = {
      {"no limits: as adjusted", 260, 300, 260, {}, 260, 300},
      {"from zero", 260, 300, 260, {0.0, none, false}, 0, 300},
      {"from zero, one count", 37, 37, 37, {0.0, none, false}, 0, 38},
      {"from zero, no data", kInf, -kInf, kInf, {0.0, none, false}, 0, 1},
      {"a minimum above the data", 260, 300, 260, {500.0, none, false}, 500, 501},
      {"a maximum", 260, 300, 260, {none, 1000.0, false}, 260, 1000},
      {"a maximum below the data", 260, 300, 260, {none, 100.0, false}, 99, 100},
      {"both", 260, 300, 260, {-5.0, 5.0, false}, -5, 5},
      {"logarithmic", 0, 300, 3, {none, none, true}, 3, 300},
      {"logarithmic, one count", 40, 40, 40, {none, none, true}, 20, 80},
      {"logarithmic, only zeros", 0, 0, kInf, {none, none, true}, 1, 10},
      {"logarithmic, no data", kInf, -kInf, kInf, {none, none, true}, 1, 10},
      {"logarithmic from 1", 0, 300, 3, {1.0, none, true}, 1, 300},
      {"logarithmic, a minimum above the data", 0, 300, 3, {1000.0, none, true}, 1000, 2000},
      {"logarithmic, a maximum below the data", 0, 300, 30, {none, 10.0, true}, 5, 10},
  };
  for (const Case& c : cases) {
    // Adds the row's description to any failure within this pass of the loop.
    SCOPED_TRACE(c.what);
    const AxisRange r = axisRange(c.minimum, c.maximum, c.smallestPositive, c.limits);
    EXPECT_EQ(r.minimum, c.low);
    EXPECT_EQ(r.maximum, c.high);
    EXPECT_EQ(r.logarithmic, c.limits.logarithmic);
    EXPECT_TRUE(isUsableRange(r));
  }
}

TEST(AxisRangeWithLimits, LogarithmicPositions) {
  AxisRange r(10, 1000);
  // The constructor leaves a range linear, so the flag has to be set before the first position is
  // asked for.
  r.logarithmic = true;
  EXPECT_EQ(relativePosition(r, 10), 0);
  EXPECT_EQ(relativePosition(r, 100), 0.5);
  EXPECT_EQ(relativePosition(r, 1000), 1);
  EXPECT_EQ(relativePosition(r, 0), -kInf);  // no place: a line breaks there
  // The logarithm of a negative number is NaN, which equals nothing, itself included, so EXPECT_EQ
  // could not check it.
  EXPECT_TRUE(std::isnan(relativePosition(r, -1)));
  r.logarithmic = false;
  // The same ends now give (505 - 10) / 990 = 0.5, the linear middle, where the logarithmic one
  // was 100.
  EXPECT_EQ(relativePosition(r, 505), 0.5);
}

}  // namespace
