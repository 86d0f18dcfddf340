#pragma once
// Choosing an axis's major and minor ticks.

#include <cstddef>
#include <string>
#include <vector>

#include "chart/axis/axis_range.h"

/// A tick position and its label; an empty label marks a minor tick.
struct AxisTick {
  double value = 0;
  std::string label;
};

inline bool isMajor(const AxisTick& tick) { return !tick.label.empty(); }

/// The ticks of an adjusted range: the major ticks in ascending order, then the minor ticks in
/// ascending order, ticks at either end included. The same range always gives the same list.
/// A range that is empty or inverted, not finite, or reaches 2^53 in magnitude (where steps
/// no longer separate values) has no ticks. Where four significant digits would make two major
/// labels equal, the labels take the fewest more digits that tell them all apart.
std::vector<AxisTick> axisTicks(double minimum, double maximum);

/// The ticks of an adjusted range as above; a range counted from an origin has its ticks at
/// whole numbers only (a step below one becomes one), at multiples of the step counted from 0,
/// and each major label names its whole number exactly. Its labels are long: its major step
/// grows (2, 3, 4, 5, 6, 8 times a power of ten) until at most `mostMajorTicks` remain, when
/// that is above 0.
std::vector<AxisTick> axisTicks(const AxisRange& range, size_t mostMajorTicks = 0);
