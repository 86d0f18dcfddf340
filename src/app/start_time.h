#pragma once
// The wall-clock time of tick 0, as --start gives it: an ISO 8601 / RFC 3339 date and time
// with or without its offset, @SECONDS of Unix time, or "epoch".

#include <optional>
#include <string>
#include <string_view>

#include "chart/axis/wall_clock.h"
#include "error.h"

/// A TIME as read. One with an offset (or Z, @SECONDS, epoch) is an instant; one without is a
/// local date and time that only the labels' zone makes an instant.
struct StartTime {
  std::string text;                  ///< as given
  std::optional<TimePoint> instant;  ///< set when the TIME says its offset
  TimePoint local;                   ///< otherwise: the local time, its seconds as if UTC
};

/// Reads a TIME: "2026-03-01T09:00:00Z", "2026-03-01T09:00:00.25+01:00", "2026-03-01 09:00"
/// (T, t or a blank between date and time; seconds, their decimals with "." or ",", and the
/// offset Z, +HH:MM, +HHMM or +HH are optional; a date alone is its midnight), "@1767225600"
/// (a sign and up to nine decimals allowed) or "epoch". Years 1 to 9999. The error names the
/// forms it accepts.
Result<StartTime> parseStartTime(std::string_view text);

/// The instant of a TIME, a local one read in `zone`. A local time that a clock change skips,
/// or repeats, is an error that says so (and, repeated, which offsets tell its two apart).
Result<TimePoint> resolveStartTime(const StartTime& start, TimeZone zone);
