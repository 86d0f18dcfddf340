#pragma once
// Division of 64-bit integers rounded toward minus infinity (and toward plus infinity), and the
// remainder that goes with it, for a positive divisor: the quotient C++ gives is rounded toward
// zero.

#include <cstdint>

/// a / b rounded down; b > 0. The remainder takes the sign of a: negative exactly when the
/// quotient was rounded up.
constexpr int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }
/// a / b rounded up; b > 0.
constexpr int64_t ceilDiv(int64_t a, int64_t b) { return a / b + (a % b > 0 ? 1 : 0); }
/// a - b * floorDiv(a, b): from 0 to b - 1; b > 0.
constexpr int64_t floorMod(int64_t a, int64_t b) {
  const int64_t r = a % b;
  return r < 0 ? r + b : r;
}
