#pragma once
// The range an axis shows, and how a data range becomes one.

/// An axis's minimum and maximum; plus and minus infinity before any data is seen.
struct AxisRange {
  double minimum = 0;
  double maximum = 0;
};

/// Turns infinite ends into 0, puts the ends in order and widens an empty range by 1 on each
/// side. Afterwards minimum < maximum whenever both ends are below 2^53 in magnitude.
AxisRange adjustAxisRange(double minimum, double maximum);

/// Whether ticks can be chosen on the range and data mapped into it: the minimum is below the
/// maximum and both are below 2^53 in magnitude, where whole numbers are still apart.
bool isUsableRange(double minimum, double maximum);
