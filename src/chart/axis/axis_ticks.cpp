// Implementation notes: the tick values come from repeated addition of the step, starting at
// the multiple of the step at or below the minimum, so a minor value may miss a major value in
// its last bits and then stands as a minor tick of its own. Every loop stops when adding the
// step no longer changes the value, and is bounded besides.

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
  return {k, k * p10};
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

}  // namespace

std::vector<AxisTick> axisTicks(double minimum, double maximum) {
  std::vector<AxisTick> ticks;
  if (!isUsableRange(minimum, maximum)) return ticks;
  const MajorStep major = majorStep(maximum - minimum);
  if (major.k == 0 || !(major.size > 0)) return ticks;
  const int q = labelPrecision(minimum, maximum);

  double v = std::floor(minimum / major.size) * major.size;
  for (int i = 0; v <= maximum && i < kMaxSteps; ++i) {
    if (v >= minimum) ticks.push_back({v, formatTickLabel(v, q)});
    if (v + major.size == v) break;
    v += major.size;
  }

  const double minor = major.k == 3 || major.k == 6 ? major.size / 3
                       : major.k == 5               ? major.size / 5
                                                    : major.size / 2;
  if (!(minor > 0)) return ticks;
  v = std::floor(minimum / minor) * minor;
  for (int i = 0; v <= maximum && i < kMaxSteps; ++i) {
    if (v >= minimum && !hasValue(ticks, v)) ticks.push_back({v, ""});
    if (v + minor == v) break;
    v += minor;
  }
  return ticks;
}
