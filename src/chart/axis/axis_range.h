#pragma once
// The range an axis shows, and how a data range becomes one.

#include <cstdint>
#include <optional>

struct AxisRange;

/// The relative position of v on a logarithmic range (see relativePosition).
double logarithmicPosition(const AxisRange& range, double v);

/// An axis's minimum and maximum; plus and minus infinity before any data is seen.
struct AxisRange {
  AxisRange() = default;
  AxisRange(double low, double high) : minimum(low), maximum(high) {}

  double minimum = 0;
  double maximum = 0;
  /// Set: the values are whole numbers counted from this one (windows beyond 2^53, where
  /// doubles no longer hold them), value v standing for origin + v.
  std::optional<int64_t> origin;
  /// Values stand at the logarithm of their size: a value of 0 or below has no place.
  bool logarithmic = false;
};

/// Where v stands between the range's ends, 0 at the minimum and 1 at the maximum; on a
/// logarithmic range, by the logarithms (minus infinity for 0, not a number below it).
inline double relativePosition(const AxisRange& range, double v) {
  if (range.logarithmic) return logarithmicPosition(range, v);
  return (v - range.minimum) / (range.maximum - range.minimum);
}

/// Turns infinite ends into 0, puts the ends in order and widens an empty range by 1 on each
/// side. Afterwards minimum < maximum whenever both ends are below 2^53 in magnitude.
AxisRange adjustAxisRange(double minimum, double maximum);

/// What an axis asks of its range besides the data: ends fixed by the user, a logarithmic scale.
struct AxisLimits {
  std::optional<double> minimum, maximum;
  bool logarithmic = false;
};

/// The range an axis shows for data from `minimum` to `maximum` (infinite ends: no data), whose
/// smallest value above 0 is `smallestPositive`. A fixed end stands as given, the other is
/// the data's, adjusted as adjustAxisRange does (and kept on its side of the fixed one). A
/// logarithmic range runs over the data above 0 (1 to 10 without any); an empty one becomes
/// half its value to twice it, and an end kept on its side of a fixed one is a factor of 2
/// beyond it. Fixed ends must be in order, and above 0 on a logarithmic axis.
AxisRange axisRange(double minimum, double maximum, double smallestPositive,
                    const AxisLimits& limits);

/// Whether ticks can be chosen on the range and data mapped into it: the minimum is below the
/// maximum and both are below 2^53 in magnitude, where whole numbers are still apart.
bool isUsableRange(double minimum, double maximum);

/// As above; a range counted from an origin needs only finite ends in order, its values being
/// offsets that are exact below 2^53 and whole numbers beyond; a logarithmic one ends above 0.
bool isUsableRange(const AxisRange& range);
