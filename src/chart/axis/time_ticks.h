#pragma once
// The ticks of a time axis: major ticks at round times of one step of a fixed ladder (the
// smallest whose labels fit), labels that say no more than the step needs and never repeat,
// and minor ticks at the next smaller step that divides the major one.
//
// Round means round in the labels' zone: 06:00 local, local midnight, the first of a month.
// A round time that a clock change skips gets no tick; one that a clock change repeats gets
// its tick where it first occurs, none where it occurs again.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "chart/axis/axis_range.h"
#include "chart/axis/axis_ticks.h"
#include "chart/axis/time_scale.h"
#include "chart/axis/wall_clock.h"

/// A step of the ladder: a fixed length that divides a day (nanoseconds to 12 hours), or a
/// count of days, months or years.
struct TimeStep {
  enum class Unit { fixed, days, months, years };
  Unit unit = Unit::fixed;
  /// For a fixed step its length, whole seconds or, below a second, a part of one that
  /// divides it; for the others the count.
  TimePoint length;
  int64_t count = 0;
};

/// "1 s", "15 min", "6 h", "2 d", "1 w" (weeks of Mondays), "3 mo", "10 y", "500 ms".
std::string stepName(const TimeStep& step);

/// The steps a scale chooses from, smallest first.
std::vector<TimeStep> timeStepLadder(const TimeScale& scale);

/// The round times of the step from `from` to `to`, ascending, at most `most` of them; nothing
/// when there are more.
std::optional<std::vector<TimePoint>> roundTimes(const TimeScale& scale, const TimeStep& step,
                                                 TimePoint from, TimePoint to, size_t most);

/// The labels of a step's major ticks: as the step needs them, with the date where that alone
/// would repeat them, or by the scale's own format; nothing when they would still repeat.
std::optional<std::vector<std::string>> timeLabels(const TimeScale& scale, const TimeStep& step,
                                                   const std::vector<TimePoint>& times);

/// Whether a step's major ticks can be drawn as given, their labels apart.
using MajorTickFit = std::function<bool(const std::vector<AxisTick>& majors)>;

struct TimeTickChoice {
  std::string stepName;         ///< of the major step; empty when there are no ticks
  std::vector<AxisTick> ticks;  ///< major ticks ascending, then minor ticks ascending
};

/// The ticks of an adjusted range (in windows) on a time scale: the smallest step of the
/// ladder whose major ticks fit, none being tried that would have more than `mostMajors`.
/// When no step fits, the first major tick of the last step that has one stands alone. A
/// range that is not usable, or lies wholly outside the times labels show, has no ticks.
TimeTickChoice timeAxisTicks(const TimeScale& scale, const AxisRange& range, size_t mostMajors,
                             const MajorTickFit& fits);

/// The time as the spark line names a window: "2026-03-01 09:00" in the scale's zone, seconds
/// and their decimals only where the time has them; with elapsed labels "1:30", "2d 06:00".
std::string timeText(const TimeScale& scale, TimePoint t);
