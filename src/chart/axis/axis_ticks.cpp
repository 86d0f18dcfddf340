// Implementation notes: the tick values come from repeated addition of the step, starting at
// the multiple of the step at or below the minimum, so a minor value may miss a major value in
// its last bits and then stands as a minor tick of its own. Every loop stops when adding the
// step no longer changes the value, and is bounded besides.
//
// A range counted from a whole-number origin (windows beyond 2^53) takes the same steps, but
// counts its ticks exactly as 64-bit windows: a step of at least one window is a whole number
// (a power of ten times 1 to 8) whose minor step is whole too, except a step of one, whose
// minor ticks stand halfway; a tick is a multiple of its step, and only the offset from the
// origin becomes a double.

#include "chart/axis/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "chart/axis/axis_range.h"
#include "chart/axis/tick_label.h"
#include "integer_division.h"
#include "series_point.h"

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

/// The window origin + offset, for a whole offset; one beyond the 64-bit windows is the first
/// or last of them, which names no window.
int64_t windowAt(int64_t origin, double offset) {
  const auto o = static_cast<uint64_t>(origin);
  if (offset >= 0) {
    const uint64_t room = static_cast<uint64_t>(INT64_MAX) - o;
    if (offset >= 0x1p64 || static_cast<uint64_t>(offset) > room) return INT64_MAX;
    return static_cast<int64_t>(o + static_cast<uint64_t>(offset));
  }
  const uint64_t room = o - static_cast<uint64_t>(INT64_MIN);
  if (-offset >= 0x1p64 || static_cast<uint64_t>(-offset) > room) return INT64_MIN;
  return static_cast<int64_t>(o - static_cast<uint64_t>(-offset));
}

/// Steps must be 64-bit numbers.
constexpr double kLargestStep = 0x1p63;

/// Calls visit(m) for every multiple m of `step` from low to high, in order, up to kMaxSteps.
template <typename Visit>
void forEachMultiple(int64_t low, int64_t high, int64_t step, Visit visit) {
  const int64_t first = ceilDiv(low, step), last = floorDiv(high, step);
  for (int64_t q = first, i = 0; q <= last && i < kMaxSteps; ++q, ++i) {
    visit(q * step);
    if (q == last) break;  // the next would overflow at the last window
  }
}

/// The ticks of a range counted from a whole-number origin (see the notes above), the step
/// grown until at most `mostMajorTicks` major ticks remain (0: no bound).
std::vector<AxisTick> countedTicks(const AxisRange& range, size_t mostMajorTicks) {
  std::vector<AxisTick> ticks;
  if (!isUsableRange(range)) return ticks;
  MajorStep major = majorStep(range.maximum - range.minimum);
  if (major.k == 0 || !(major.size < kLargestStep)) return ticks;
  if (major.size < 1) major = {1, 1, 1};  // whole windows only
  const int64_t origin = *range.origin;
  const int64_t low = windowAt(origin, std::ceil(range.minimum));
  const int64_t high = windowAt(origin, std::floor(range.maximum));
  if (low > high) return ticks;  // no whole window within
  const auto tooMany = [&](const MajorStep& m) {
    const auto step = static_cast<int64_t>(m.size);
    const uint64_t count =
        static_cast<uint64_t>(floorDiv(high, step)) - static_cast<uint64_t>(ceilDiv(low, step)) + 1;
    return mostMajorTicks > 0 && count > mostMajorTicks;
  };
  for (MajorStep next = nextMajorStep(major); tooMany(major) && next.size < kLargestStep;
       next = nextMajorStep(major))
    major = next;

  const auto step = static_cast<int64_t>(major.size);
  forEachMultiple(low, high, step, [&](int64_t w) {
    ticks.push_back({offsetFromOrigin(w, origin), std::to_string(w)});
  });
  if (step == 1) {
    // Minor ticks halfway between whole windows, where the offsets still hold halves.
    forEachMultiple(low, high, 1, [&](int64_t w) {
      const double v = offsetFromOrigin(w, origin);
      if (w == low && v - 0.5 >= range.minimum && v - 0.5 != v) ticks.push_back({v - 0.5, ""});
      if (v + 0.5 <= range.maximum && v + 0.5 != v) ticks.push_back({v + 0.5, ""});
    });
    return ticks;
  }
  forEachMultiple(low, high, static_cast<int64_t>(minorStep(major)), [&](int64_t w) {
    if (w % step != 0) ticks.push_back({offsetFromOrigin(w, origin), ""});
  });
  return ticks;
}

/// About as many major ticks as the linear rule gives at most.
constexpr int kMostLogarithmicMajors = 10;

/// The label of a tick of a logarithmic axis: a whole number below 10^9 in full.
std::string logarithmicLabel(double v, int q) {
  if (v >= 1 && v < 1e9 && v == std::trunc(v)) return std::to_string(static_cast<int64_t>(v));
  return formatTickLabel(v, q);
}

/// 10^e from exact products and one division, so that it is the same on every machine: the
/// nearest double to it for |e| <= 22.
double powerOfTen(int e) {
  double p = 1;
  for (int i = 0; i < std::abs(e) && i < 400; ++i) p *= 10;
  return e < 0 ? 1 / p : p;
}

double timesPowerOfTen(int m, int e) { return m * powerOfTen(e); }

/// The ticks of a logarithmic range: majors at 1, 2 and 5 times the powers of ten within it,
/// minors at the other whole multiples; with too many of those, majors at every power of ten
/// (or every second, third... of them) and minors at the multiples between; with fewer than two,
/// the linear rule's ticks, placed by their logarithms.
std::vector<AxisTick> logarithmicTicks(const AxisRange& range) {
  std::vector<AxisTick> ticks;
  if (!isUsableRange(range)) return ticks;
  const double low = range.minimum, high = range.maximum;
  const double firstDecade = std::floor(std::log10(low)), lastDecade = std::ceil(std::log10(high));
  if (!(firstDecade >= -330 && lastDecade <= 310)) return ticks;  // beyond the doubles
  const auto first = static_cast<int>(firstDecade), last = static_cast<int>(lastDecade);
  const auto within = [&](double v) { return v >= low && v <= high; };
  struct Candidate {
    int m, e;
  };
  std::vector<Candidate> oneTwoFive, powers;
  for (int e = first; e <= last; ++e) {
    for (const int m : {1, 2, 5}) {
      if (within(timesPowerOfTen(m, e))) oneTwoFive.push_back({m, e});
    }
    if (within(timesPowerOfTen(1, e))) powers.push_back({1, e});
  }
  if (oneTwoFive.size() < 2) {
    std::vector<AxisTick> linear = axisTicks(low, high);
    for (AxisTick& t : linear) {
      if (t.value > 0) ticks.push_back(std::move(t));
    }
    return ticks;
  }
  const int q = labelPrecision(low, high);
  const bool allOneTwoFive = oneTwoFive.size() <= kMostLogarithmicMajors;
  const int stride =
      allOneTwoFive
          ? 1
          : static_cast<int>((powers.size() + kMostLogarithmicMajors - 1) / kMostLogarithmicMajors);
  const auto isMajorAt = [&](int m, int e) {
    if (allOneTwoFive) return m == 1 || m == 2 || m == 5;
    return m == 1 && (e - powers.front().e) % stride == 0;
  };
  for (int e = first; e <= last; ++e) {
    for (int m = 1; m <= 9; ++m) {
      if (isMajorAt(m, e) && within(timesPowerOfTen(m, e)))
        ticks.push_back({timesPowerOfTen(m, e), logarithmicLabel(timesPowerOfTen(m, e), q)});
    }
  }
  // Minor ticks at every whole multiple, or at the powers between majors far apart.
  for (int e = first; e <= last; ++e) {
    for (int m = 1; m <= 9; ++m) {
      if (stride > 1 && m != 1) continue;
      if (!isMajorAt(m, e) && within(timesPowerOfTen(m, e)))
        ticks.push_back({timesPowerOfTen(m, e), ""});
    }
  }
  return ticks;
}

/// The ticks of a plain range at the major step `major` (see axisTicks); with `toldFromSteps`,
/// each label also tells its value from those a step before and after it, so that a lone label
/// of a step grown for room still names its tick.
std::vector<AxisTick> steppedTicks(double minimum, double maximum, const MajorStep& major,
                                   bool toldFromSteps = false) {
  std::vector<AxisTick> ticks;
  if (major.k == 0 || !(major.size > 0)) return ticks;
  const int q = labelPrecision(minimum, maximum);

  std::vector<double> majorValues;
  double v = std::floor(minimum / major.size) * major.size;
  for (int i = 0; v <= maximum && i < kMaxSteps; ++i) {
    if (v >= minimum) majorValues.push_back(v);
    if (v + major.size == v) break;
    v += major.size;
  }
  std::vector<double> labelled = majorValues;
  if (toldFromSteps && !majorValues.empty()) {
    labelled.insert(labelled.begin(), majorValues.front() - major.size);
    labelled.push_back(majorValues.back() + major.size);
  }
  const std::vector<std::string> labels = distinctTickLabels(labelled, q);
  const size_t first = labelled.size() == majorValues.size() ? 0 : 1;
  for (size_t i = 0; i < majorValues.size(); ++i)
    ticks.push_back({majorValues[i], labels[first + i]});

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

}  // namespace

std::vector<AxisTick> axisTicks(const AxisRange& range, size_t mostMajorTicks) {
  if (range.logarithmic) return logarithmicTicks(range);
  if (range.origin) return countedTicks(range, mostMajorTicks);
  if (mostMajorTicks == 0 || !isUsableRange(range.minimum, range.maximum))
    return axisTicks(range.minimum, range.maximum);
  MajorStep major = majorStep(range.maximum - range.minimum);
  const auto tooMany = [&](const MajorStep& m) {
    const double count = std::floor(range.maximum / m.size) - std::ceil(range.minimum / m.size) + 1;
    return count > static_cast<double>(mostMajorTicks);
  };
  for (int i = 0; major.k != 0 && tooMany(major) && i < kMaxSteps; ++i)
    major = nextMajorStep(major);
  return steppedTicks(range.minimum, range.maximum, major, true);
}

std::vector<AxisTick> axisTicks(double minimum, double maximum) {
  if (!isUsableRange(minimum, maximum)) return {};
  return steppedTicks(minimum, maximum, majorStep(maximum - minimum));
}
