#pragma once
// The value the tally produces and the chart draws: neither layer needs to know the other.

#include <cstdint>

/// One point of a series: X a window, Y its count (or any pair of values to plot).
struct SeriesPoint {
  double x = 0;
  double y = 0;
};

/// The X of a whole number in a series counted from `origin` (windows beyond 2^53, which
/// doubles no longer hold exactly): value - origin, exact in 64 bits and only then rounded to a
/// double. With origin 0, the value itself.
inline double offsetFromOrigin(int64_t value, int64_t origin) {
  const auto v = static_cast<uint64_t>(value), o = static_cast<uint64_t>(origin);
  return value >= origin ? static_cast<double>(v - o) : -static_cast<double>(o - v);
}
