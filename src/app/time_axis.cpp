/*
 * Turns the run's options into a time scale, checks that windows have times on it, and words the
 * axis label and the windows' times. The scale comes from timeScaleOf and is handed to the other
 * functions, which keep no state. checkWindowTimes belongs before windowTimeText, which otherwise
 * falls back to the bare window number.
 */
#include "app/time_axis.h"

#include "app/window_width.h"
#include "chart/axis/time_ticks.h"

std::optional<TimeScale> timeScaleOf(const RunOptions& options) {
  if (!options.origin && !options.elapsed) return std::nullopt;
  TimeScale scale;
  // With elapsed alone there is no origin, and a default TimePoint fills the field.
  scale.origin = options.origin.value_or(TimePoint{});
  scale.ticksPerWindow = options.ticksPerWindow;
  scale.zone = options.utc ? TimeZone::utc : TimeZone::local;
  scale.elapsed = options.elapsed;
  scale.format = options.timeFormat.value_or("");
  return scale;
}

Status checkWindowTimes(const TimeScale& scale, std::pair<int64_t, int64_t> windows,
                        const RunOptions& options) {
  for (const int64_t window : {windows.first, windows.second}) {
    if (hasLabelTime(scale, window)) continue;
    const std::string which = "the time of window " + std::to_string(window);
    if (scale.elapsed) {
      return Error{which + " since tick 0 lies beyond " + std::to_string(INT64_MAX) +
                   " seconds: too far to label"};
    }
    // Reached only for a scale that is not elapsed; the options must then hold a start, as its
    // text is read here without a test.
    return Error{which + " (" + windowWidthText(options.ticksPerWindow) + " windows from --start " +
                 options.start->text + ") lies outside the years 1 to 9999"};
  }
  return success();
}

std::string timeAxisLabel(const TimeScale& scale, std::optional<int64_t> firstWindow) {
  const std::string width = windowWidthText(scale.ticksPerWindow);
  if (scale.elapsed) return width + " intervals, elapsed";
  const TimePoint first =
      firstWindow ? windowTime(scale, *firstWindow).value_or(scale.origin) : scale.origin;
  // The date is the one the scale's zone shows at that instant, which near midnight can differ
  // from the UTC date. The abbreviation is asked for the same instant, since a zone's can change
  // within the year.
  const CivilTime civil = civilFromSeconds(localTimeOf(scale.zone, first).seconds);
  return width + " intervals from " + isoDate(civil) + ", " +
         zoneAbbreviation(scale.zone, first.seconds);
}

std::string windowTimeText(const TimeScale& scale, int64_t window) {
  const std::optional<TimePoint> t = windowTime(scale, window);
  // Every window listed was found to have a time before the listing.
  return t ? timeText(scale, *t) : std::to_string(window);
}
