#pragma once
// An X axis of windows shown as times: the wall-clock time of tick 0, the windows' width, and
// the zone and form of the labels. A window's time is the origin plus the window times the
// width, in checked arithmetic: every window and width either has its exact time or none.

#include <cstdint>
#include <optional>
#include <string>

#include "chart/axis/wall_clock.h"

struct TimeScale {
  TimePoint origin;                 ///< the time of tick 0; the epoch for elapsed labels
  int64_t ticksPerWindow = 1;       ///< nanoseconds, at least 1
  TimeZone zone = TimeZone::local;  ///< the labels' zone (not for elapsed labels)
  bool elapsed = false;             ///< labels as the time since tick 0, not as clock times
  std::string format;               ///< an strftime format for the major labels; empty: chosen
  /// The window that axis value 0 stands for: the axis may count its windows from one of them
  /// (see AxisRange), value v standing for window valueOrigin + v.
  int64_t valueOrigin = 0;
};

/// The time at which the window starts, or nothing when it lies beyond the 64-bit seconds.
std::optional<TimePoint> windowTime(const TimeScale& scale, int64_t window);

/// The axis value (in windows from valueOrigin) of an instant: (t - origin) / width less
/// valueOrigin. Exact to the double for instants within 292 years of the origin, to a few
/// parts in 2^53 beyond.
double valueOfTime(const TimeScale& scale, TimePoint t);

/// The time of an axis value that is a whole number of windows, rounded up (`up`) or down to
/// one when it is not; nothing when that window has no time, or no number.
std::optional<TimePoint> timeOfValue(const TimeScale& scale, double value, bool up);

/// Whether the window's time is one that labels can show: with clock labels, in the years 1 to
/// 9999 of the labels' zone; with elapsed labels, any time that exists.
bool hasLabelTime(const TimeScale& scale, int64_t window);
