#pragma once
// The width of a window as the command line gives it ("10s", "5min") and as the chart's texts
// name it ("10 s").

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "error.h"

/// Parses a window width: a positive whole number and a unit, ns, us, ms, s, min, h or d, of
/// at most INT64_MAX nanoseconds. The error says what is wrong.
Result<int64_t> parseWindowWidth(std::string_view text);

/// The units of a window width, largest first: "d", "h", "min", "s", "ms", "us", "ns".
std::span<const std::string_view> windowUnitNames();

/// A window width as the chart's texts name it: the count in the largest unit that divides it
/// ("10 s", "5 min", "1 h", "1500 ms").
std::string windowWidthText(int64_t ticksPerWindow);

/// The X axis label when none is given: "1 min intervals" for one minute, else
/// "<width> intervals".
std::string defaultXLabel(int64_t ticksPerWindow);

/// The Y axis label when none is given: "PPM" for one minute, else "records per <width>".
std::string defaultYLabel(int64_t ticksPerWindow);
