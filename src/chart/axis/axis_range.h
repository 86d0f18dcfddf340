#pragma once
// The range an axis shows, and how a data range becomes one.

#include <cstdint>
#include <optional>

/// An axis's minimum and maximum; plus and minus infinity before any data is seen.
struct AxisRange {
  AxisRange() = default;
  AxisRange(double low, double high) : minimum(low), maximum(high) {}

  double minimum = 0;
  double maximum = 0;
  /// Set: the values are whole numbers counted from this one (windows beyond 2^53, where
  /// doubles no longer hold them), value v standing for origin + v.
  std::optional<int64_t> origin;
};

/// Turns infinite ends into 0, puts the ends in order and widens an empty range by 1 on each
/// side. Afterwards minimum < maximum whenever both ends are below 2^53 in magnitude.
AxisRange adjustAxisRange(double minimum, double maximum);

/// Whether ticks can be chosen on the range and data mapped into it: the minimum is below the
/// maximum and both are below 2^53 in magnitude, where whole numbers are still apart.
bool isUsableRange(double minimum, double maximum);

/// As above; a range counted from an origin needs only finite ends in order, its values being
/// offsets that are exact below 2^53 and whole numbers beyond.
bool isUsableRange(const AxisRange& range);
