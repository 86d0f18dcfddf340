#include "chart/axis/axis_range.h"

#include <cmath>
#include <utility>

AxisRange adjustAxisRange(double minimum, double maximum) {
  if (std::isinf(minimum)) minimum = 0;
  if (std::isinf(maximum)) maximum = 0;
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
  return std::fabs(minimum) < kLargestMagnitude && std::fabs(maximum) < kLargestMagnitude &&
         minimum < maximum;
}

bool isUsableRange(const AxisRange& range) {
  if (!range.origin) return isUsableRange(range.minimum, range.maximum);
  return std::isfinite(range.minimum) && std::isfinite(range.maximum) &&
         range.minimum < range.maximum;
}
