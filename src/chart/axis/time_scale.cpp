#include "chart/axis/time_scale.h"

#include <cmath>

namespace {

/// window * width as an instant after the epoch, in 64-bit pieces: the width splits into whole
/// seconds and nanoseconds, and the window times the nanoseconds into whole seconds (from the
/// window's billions) and a remainder below 10^18.
std::optional<TimePoint> windowOffset(int64_t window, int64_t width) {
  const int64_t widthSeconds = width / kNanosPerSecond;
  const int64_t widthNanos = width % kNanosPerSecond;
  int64_t seconds = 0, fromNanos = 0;
  if (__builtin_mul_overflow(window, widthSeconds, &seconds)) return std::nullopt;
  if (__builtin_mul_overflow(window / kNanosPerSecond, widthNanos, &fromNanos)) return std::nullopt;
  if (__builtin_add_overflow(seconds, fromNanos, &seconds)) return std::nullopt;
  return addNanos({seconds, 0}, window % kNanosPerSecond * widthNanos);
}

}  // namespace

std::optional<TimePoint> windowTime(const TimeScale& scale, int64_t window) {
  const std::optional<TimePoint> offset = windowOffset(window, scale.ticksPerWindow);
  if (!offset) return std::nullopt;
  const std::optional<TimePoint> t = addSeconds(scale.origin, offset->seconds);
  if (!t) return std::nullopt;
  return addNanos(*t, offset->nanos);
}

double valueOfTime(const TimeScale& scale, TimePoint t) {
  const std::optional<TimePoint> d = difference(t, scale.origin);
  const auto width = static_cast<double>(scale.ticksPerWindow);
  constexpr int64_t kExactSeconds = INT64_MAX / kNanosPerSecond - 1;
  if (d && d->seconds > -kExactSeconds && d->seconds < kExactSeconds) {
    // In whole nanoseconds: the whole windows and the share of the last one, each exact.
    const int64_t nanos = d->seconds * kNanosPerSecond + d->nanos;
    int64_t windows = nanos / scale.ticksPerWindow;
    int64_t rest = nanos % scale.ticksPerWindow;
    if (rest < 0) {
      windows -= 1;
      rest += scale.ticksPerWindow;
    }
    int64_t fromOrigin = 0;
    if (!__builtin_sub_overflow(windows, scale.valueOrigin, &fromOrigin))
      return static_cast<double>(fromOrigin) + static_cast<double>(rest) / width;
  }
  const double seconds = static_cast<double>(t.seconds) - static_cast<double>(scale.origin.seconds);
  const double nanos = static_cast<double>(t.nanos - scale.origin.nanos);
  return (seconds + nanos / 1e9) / (width / 1e9) - static_cast<double>(scale.valueOrigin);
}

std::optional<TimePoint> timeOfValue(const TimeScale& scale, double value, bool up) {
  const double whole = up ? std::ceil(value) : std::floor(value);
  constexpr double kWindowLimit = 9223372036854775808.0;  // 2^63
  if (!(whole >= -kWindowLimit && whole < kWindowLimit)) return std::nullopt;
  int64_t window = 0;
  if (__builtin_add_overflow(scale.valueOrigin, static_cast<int64_t>(whole), &window))
    return std::nullopt;
  return windowTime(scale, window);
}

bool hasLabelTime(const TimeScale& scale, int64_t window) {
  const std::optional<TimePoint> t = windowTime(scale, window);
  if (!t) return false;
  if (scale.elapsed) return true;
  // Far outside the years the local time would overflow; within a day of them it decides.
  constexpr int64_t kFarBefore = kFirstYearStart - 2 * kSecondsPerDay;
  constexpr int64_t kFarAfter = kLastYearEnd + 2 * kSecondsPerDay;
  if (t->seconds < kFarBefore || t->seconds > kFarAfter) return false;
  return isLabelYear(civilFromSeconds(localTimeOf(scale.zone, *t).seconds).year);
}
