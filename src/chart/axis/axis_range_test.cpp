/*
 * Runs a table of ranges through adjustAxisRange and compares both ends exactly, which the small
 * whole numbers in it allow.
 */
#include "chart/axis/axis_range.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(AdjustAxisRange, FillsInOrdersAndWidens) {
  struct Case {
    double minimum, maximum, adjustedMinimum, adjustedMaximum;
  };
  // Infinite ends turn into 0 before the ordering, so -inf to 7 gives 0 to 7 and needs no swap.
  const Case cases[] = {
      {kInf, -kInf, -1, 1},  // no data seen
      {12, 12, 11, 13},      // one window
      {37, 37, 36, 38},      // one count
      {5, 3, 3, 5},          // inverted: swapped, not rejected
      {-kInf, 7, 0, 7},     {-30, 29, -30, 29}, {kInf, kInf, -1, 1},
  };
  for (const Case& c : cases) {
    const AxisRange r = adjustAxisRange(c.minimum, c.maximum);
    EXPECT_EQ(r.minimum, c.adjustedMinimum) << c.minimum << " to " << c.maximum;
    EXPECT_EQ(r.maximum, c.adjustedMaximum) << c.minimum << " to " << c.maximum;
  }
}

}  // namespace
