/*
 * Makes the range an axis shows from the data's ends and the user's limits, and tells whether a
 * range can be used. axisRange settles the data's range first, linear or logarithmic, and lays the
 * fixed ends over it afterwards. Two fixed ends are taken as they are, even out of order;
 * isUsableRange is what turns such a range down.
 */
#include "chart/axis/axis_range.h"

#include <cmath>
#include <utility>

AxisRange adjustAxisRange(double minimum, double maximum) {
  if (std::isinf(minimum)) minimum = 0;
  if (std::isinf(maximum)) maximum = 0;
  // Swapping must follow the replacement of infinite ends, which can itself upset the order: minus
  // infinity to -5 becomes 0 to -5, then -5 to 0.
  if (minimum > maximum) std::swap(minimum, maximum);
  if (minimum == maximum) {
    minimum -= 1;
    maximum += 1;
  }
  AxisRange range;
  range.minimum = minimum;
  range.maximum = maximum;
  return range;
}

bool isUsableRange(double minimum, double maximum) {
  constexpr double kLargestMagnitude = 9007199254740992.0;  // 2^53
  // Comparisons with NaN are false, so a NaN end makes the range unusable too.
  return std::fabs(minimum) < kLargestMagnitude && std::fabs(maximum) < kLargestMagnitude &&
         minimum < maximum;
}

namespace {

/// The logarithmic range over the data above 0.
AxisRange logarithmicRange(double maximum, double smallestPositive, const AxisLimits& limits) {
  double low = smallestPositive, high = maximum;
  if (!std::isfinite(low) || !std::isfinite(high) || !(high > 0)) low = 1, high = 10;
  if (low == high) low /= 2, high *= 2;
  if (limits.minimum) {
    low = *limits.minimum;
    // Only an end that is not fixed may move: a minimum of 1000 over data up to 300 gives 1000 to
    // 2000.
    if (!limits.maximum && !(high > low)) high = low * 2;
  }
  if (limits.maximum) {
    high = *limits.maximum;
    if (!limits.minimum && !(low < high)) low = high / 2;
  }
  AxisRange range(low, high);
  range.logarithmic = true;
  return range;
}

}  // namespace

double logarithmicPosition(const AxisRange& range, double v) {
  const double low = std::log10(range.minimum);
  // On 10 to 1000, the value 100 stands at (2 - 1) / (3 - 1) = 0.5.
  return (std::log10(v) - low) / (std::log10(range.maximum) - low);
}

AxisRange axisRange(double minimum, double maximum, double smallestPositive,
                    const AxisLimits& limits) {
  if (limits.logarithmic) return logarithmicRange(maximum, smallestPositive, limits);
  AxisRange range = adjustAxisRange(minimum, maximum);
  if (limits.minimum) {
    range.minimum = *limits.minimum;
    // A minimum of 500 over data from 260 to 300 gives 500 to 501, so the range never comes out
    // empty or inverted here.
    if (!limits.maximum && !(range.maximum > range.minimum)) range.maximum = range.minimum + 1;
  }
  if (limits.maximum) {
    range.maximum = *limits.maximum;
    if (!limits.minimum && !(range.minimum < range.maximum)) range.minimum = range.maximum - 1;
  }
  return range;
}

bool isUsableRange(const AxisRange& range) {
  if (range.logarithmic)
    return range.minimum > 0 && std::isfinite(range.maximum) && range.minimum < range.maximum;
  if (!range.origin) return isUsableRange(range.minimum, range.maximum);
  return std::isfinite(range.minimum) && std::isfinite(range.maximum) &&
         range.minimum < range.maximum;
}
