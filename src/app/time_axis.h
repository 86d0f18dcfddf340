#pragma once
// The X axis as times, as the run's options ask for it: its scale, the check that every window
// has a time its labels can show, and the texts that name the windows' times.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/command_line.h"
#include "chart/axis/time_scale.h"
#include "error.h"

/// The scale of --start (clock times in the labels' zone) or --elapsed; nothing without them.
std::optional<TimeScale> timeScaleOf(const RunOptions& options);

/// Fails for the first of the smallest and the largest window whose time the labels cannot
/// show: outside the years 1 to 9999 of the labels' zone, or, elapsed, beyond the 64-bit
/// seconds. The windows between lie between them in time.
Status checkWindowTimes(const TimeScale& scale, std::pair<int64_t, int64_t> windows,
                        const RunOptions& options);

/// The X axis label: "<width> intervals from <date of the first window>, <zone>" (the date of
/// tick 0 without windows), or "<width> intervals, elapsed".
std::string timeAxisLabel(const TimeScale& scale, std::optional<int64_t> firstWindow);

/// A window as the spark line names it: its time (see timeText).
std::string windowTimeText(const TimeScale& scale, int64_t window);
