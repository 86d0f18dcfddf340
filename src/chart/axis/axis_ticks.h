#pragma once
// Choosing an axis's major and minor ticks.

#include <string>
#include <vector>

/// A tick position and its label; an empty label marks a minor tick.
struct AxisTick {
  double value = 0;
  std::string label;
};

inline bool isMajor(const AxisTick& tick) { return !tick.label.empty(); }

/// The ticks of an adjusted range: the major ticks in ascending order, then the minor ticks in
/// ascending order, ticks at either end included. The same range always gives the same list.
/// A range that is empty or inverted, not finite, or reaches 2^53 in magnitude (where steps
/// no longer separate values) has no ticks.
std::vector<AxisTick> axisTicks(double minimum, double maximum);
