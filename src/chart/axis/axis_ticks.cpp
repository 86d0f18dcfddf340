// Implementation notes: the tick values come from repeated addition of the step, starting at
// the multiple of the step at or below the minimum, so a minor value may miss a major value in
// its last bits and then stands as a minor tick of its own. Every loop stops when adding the
// step no longer changes the value, and is bounded besides.
//
// A range counted from a whole-number origin (windows beyond 2^53) takes the same steps, but
// counts its ticks exactly, in 128-bit integers of half units: every major and minor step of
// at least one is then a whole number of halves, and a tick is a multiple of its step.

#include "chart/axis/axis_ticks.h"

#include <algorithm>
#include <cmath>

#include "chart/axis/axis_range.h"
#include "chart/axis/tick_label.h"

namespace {

/// Far more than any range gives (about ten major or thirty minor ticks); only a guard.
constexpr int kMaxSteps = 10000;

struct MajorStep {
  int k = 0;
  double size = 0;
  double p10 = 0;
};

/// The major step: k times a power of ten p10, chosen so that n = d / p10 is at least 3.
MajorStep majorStep(double d) {
  double p10 = std::pow(10.0, std::floor(std::log10(d)));
  double n = d / p10;
  for (int i = 0; n < 3 && i < kMaxSteps; ++i) {
    p10 /= 10;
    n = d / p10;
  }
  // n lies in [3, 30) while p10 is a power of ten to full precision. For a d so small that p10
  // falls among the subnormal doubles, p10 is coarse and n strays further: up to 100 it still
  // gives a step; beyond that, or when p10 has shrunk to zero, there is none.
  if (!(n >= 3 && n <= 100) || !(p10 > 0)) return {};
  int k = static_cast<int>(n / 3);
  if (k == 7) k = 6;
  if (k == 9) k = 8;
  return {k, k * p10, p10};
}

/// The next larger major step of the same kind: 1, 2, 3, 4, 5, 6, 8 times a power of ten.
MajorStep nextMajorStep(const MajorStep& step) {
  if (step.k >= 8) return {1, step.p10 * 10, step.p10 * 10};
  const int k = step.k == 6 ? 8 : step.k + 1;
  return {k, k * step.p10, step.p10};
}

int endPrecision(double v) {
  return std::max(4, static_cast<int>(std::ceil(-std::log10(std::fabs(v)))));
}

/// The decimal places of the labels: at least 4, more for an end closer to 0.
int labelPrecision(double minimum, double maximum) {
  int q = 0;
  if (minimum != 0) q = std::max(q, endPrecision(minimum));
  if (maximum != 0) q = std::max(q, endPrecision(maximum));
  return q;
}

bool hasValue(const std::vector<AxisTick>& ticks, double v) {
  return std::any_of(ticks.begin(), ticks.end(), [v](const AxisTick& t) { return t.value == v; });
}

/// The minor step of a major step.
double minorStep(const MajorStep& major) {
  return major.k == 3 || major.k == 6 ? major.size / 3
         : major.k == 5               ? major.size / 5
                                      : major.size / 2;
}

using Wide = __int128;

/// a / b rounded toward minus infinity, b > 0.
Wide floorDivide(Wide a, Wide b) {
  const Wide q = a / b;
  return q * b > a ? q - 1 : q;
}

/// The number of multiples of `step` from low to high.
Wide multiplesWithin(Wide low, Wide high, Wide step) {
  return floorDivide(high, step) - (floorDivide(low - 1, step) + 1) + 1;
}

/// The ticks of a range counted from a whole-number origin (see the notes above), the step
/// grown until at most `mostMajorTicks` major ticks remain (0: no bound).
std::vector<AxisTick> countedTicks(const AxisRange& range, size_t mostMajorTicks) {
  std::vector<AxisTick> ticks;
  // Offsets of 64-bit windows stay below 2^65; anything far beyond is no such range.
  constexpr double kLargestOffset = 0x1p100;
  if (!isUsableRange(range) || std::fabs(range.minimum) > kLargestOffset ||
      std::fabs(range.maximum) > kLargestOffset)
    return ticks;
  MajorStep major = majorStep(range.maximum - range.minimum);
  if (major.k == 0) return ticks;
  if (major.size < 1) major = {1, 1, 1};  // whole numbers only
  const Wide origin = 2 * static_cast<Wide>(*range.origin);
  const Wide low = origin + static_cast<Wide>(std::ceil(2 * range.minimum));
  const Wide high = origin + static_cast<Wide>(std::floor(2 * range.maximum));
  for (int i = 0; mostMajorTicks > 0 && i < kMaxSteps && major.size < kLargestOffset; ++i) {
    if (multiplesWithin(low, high, static_cast<Wide>(2 * major.size)) <=
        static_cast<Wide>(mostMajorTicks))
      break;
    major = nextMajorStep(major);
  }
  const auto majorHalves = static_cast<Wide>(2 * major.size);
  const auto minorHalves = static_cast<Wide>(2 * minorStep(major));
  const auto offsetOf = [origin](Wide halves) { return static_cast<double>(halves - origin) / 2; };

  Wide v = (floorDivide(low - 1, majorHalves) + 1) * majorHalves;
  for (int i = 0; v <= high && i < kMaxSteps; ++i, v += majorHalves)
    ticks.push_back({offsetOf(v), wholeNumberLabel(*range.origin, offsetOf(v))});
  v = (floorDivide(low - 1, minorHalves) + 1) * minorHalves;
  for (int i = 0; v <= high && i < kMaxSteps; ++i, v += minorHalves)
    if (v % majorHalves != 0) ticks.push_back({offsetOf(v), ""});
  return ticks;
}

}  // namespace

std::vector<AxisTick> axisTicks(const AxisRange& range, size_t mostMajorTicks) {
  if (range.origin) return countedTicks(range, mostMajorTicks);
  return axisTicks(range.minimum, range.maximum);
}

std::vector<AxisTick> axisTicks(double minimum, double maximum) {
  std::vector<AxisTick> ticks;
  if (!isUsableRange(minimum, maximum)) return ticks;
  const MajorStep major = majorStep(maximum - minimum);
  if (major.k == 0 || !(major.size > 0)) return ticks;
  const int q = labelPrecision(minimum, maximum);

  std::vector<double> majorValues;
  double v = std::floor(minimum / major.size) * major.size;
  for (int i = 0; v <= maximum && i < kMaxSteps; ++i) {
    if (v >= minimum) majorValues.push_back(v);
    if (v + major.size == v) break;
    v += major.size;
  }
  const std::vector<std::string> labels = distinctTickLabels(majorValues, q);
  for (size_t i = 0; i < majorValues.size(); ++i) ticks.push_back({majorValues[i], labels[i]});

  const double minor = minorStep(major);
  if (!(minor > 0)) return ticks;
  v = std::floor(minimum / minor) * minor;
  for (int i = 0; v <= maximum && i < kMaxSteps; ++i) {
    if (v >= minimum && !hasValue(ticks, v)) ticks.push_back({v, ""});
    if (v + minor == v) break;
    v += minor;
  }
  return ticks;
}
