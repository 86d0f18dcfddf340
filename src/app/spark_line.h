#pragma once
// The series drawn in the terminal: one line of characters whose heights follow the counts,
// and a line under it with the first and last window and the largest count.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/terminal.h"
#include "series_point.h"

/// The characters a spark line is drawn with, lowest first.
enum class SparkRamp {
  blocks,  ///< the eight block characters "▁▂▃▄▅▆▇█" (UTF-8)
  ascii,   ///< the ten characters " .:-=+*#%@"
};

/// The ramp for the locale that LC_ALL, else LC_CTYPE, else LANG names (each a value or null;
/// the first set and not empty counts): the blocks when it is UTF-8, the ASCII ramp otherwise
/// (the "C" locale included).
SparkRamp rampForLocale(const char* lcAll, const char* lcCtype, const char* lang);

/// The first and the last window of a series, as whole numbers: the points' X may not hold them
/// exactly (windows beyond 2^53).
struct SparkEnds {
  int64_t first = 0;
  int64_t last = 0;
};

/// How the line under a spark line names the windows of its ends; empty: by their numbers.
using WindowName = std::function<std::string(int64_t window)>;

/// The spark line of the series, `columns` characters wide, and the line under it, each ended
/// by a line feed; empty for an empty series. The counts are scaled from the smallest (the
/// lowest character) to the largest (the highest; a series of one count is drawn at the
/// highest). With more points than columns each column shows the largest count of the points
/// it covers, so that a spike is never averaged away; with fewer, each point is drawn over
/// the columns that fall to it. The line under it holds the first window at the left, "max"
/// and the largest count in the middle and the last window at the right, or, when the three
/// do not fit the width, "<first> to <last>, max <count>". The windows are those of `ends`
/// when given (named by `windowName`, when given), else the first and last point's X.
std::string sparkLines(std::span<const SeriesPoint> pts, int columns, SparkRamp ramp,
                       std::optional<SparkEnds> ends = std::nullopt,
                       const WindowName& windowName = {});

/// Writes the spark line of the series to standard error when `when` asks for it to be drawn
/// now (see drawsOnStandardError): as wide as sparkColumns says, in the ramp
/// of the environment's locale; a name that is not empty stands on a line before it. Nothing
/// for an empty series.
void showSparkLine(std::span<const SeriesPoint> pts, TerminalOutput when, SparkEnds ends,
                   std::string_view name = {}, const WindowName& windowName = {});
