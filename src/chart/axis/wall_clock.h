#pragma once
// Instants, the proleptic Gregorian calendar, and the zones that times are shown in: UTC, or
// the local zone of the C library (TZ and its zone database).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr int64_t kSecondsPerDay = 86'400;

/// An instant: whole seconds since 1970-01-01T00:00:00Z, rounded down, and the nanoseconds
/// past them (0 to 999,999,999). A local time of day is held the same way, its seconds counted
/// as if the zone were UTC.
struct TimePoint {
  int64_t seconds = 0;
  int64_t nanos = 0;
};

inline bool operator==(const TimePoint& a, const TimePoint& b) {
  return a.seconds == b.seconds && a.nanos == b.nanos;
}
inline bool operator!=(const TimePoint& a, const TimePoint& b) { return !(a == b); }
inline bool operator<(const TimePoint& a, const TimePoint& b) {
  return a.seconds != b.seconds ? a.seconds < b.seconds : a.nanos < b.nanos;
}
inline bool operator>(const TimePoint& a, const TimePoint& b) { return b < a; }
inline bool operator<=(const TimePoint& a, const TimePoint& b) { return !(b < a); }
inline bool operator>=(const TimePoint& a, const TimePoint& b) { return !(a < b); }

/// The instant plus a signed number of nanoseconds, or nothing when it would leave the 64-bit
/// seconds.
std::optional<TimePoint> addNanos(TimePoint t, int64_t nanos);

/// The instant plus a signed number of seconds, or nothing when it would overflow.
std::optional<TimePoint> addSeconds(TimePoint t, int64_t seconds);

/// a - b, or nothing when the seconds overflow.
std::optional<TimePoint> difference(TimePoint a, TimePoint b);

/// A date and time of day; year 1 is AD 1, the year before it 0.
struct CivilTime {
  int64_t year = 1970;
  int month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

/// Days from 1970-01-01 to the date (negative before it).
int64_t daysFromCivil(int64_t year, int month, int day);

/// The date and time of day that `seconds` since 1970-01-01T00:00 make.
CivilTime civilFromSeconds(int64_t seconds);

int daysInMonth(int64_t year, int month);

/// 0 for Monday to 6 for Sunday.
int weekdayOfDay(int64_t days);

/// The times that labels show lie in the years 1 to 9999: from the first second of year 1 to
/// before the first of year 10000, in the labels' zone.
inline constexpr int64_t kFirstYear = 1, kLastYear = 9999;
/// The first second of year 1 and of year 10000, UTC.
inline constexpr int64_t kFirstYearStart = -62135596800, kLastYearEnd = 253402300800;
inline bool isLabelYear(int64_t year) { return year >= kFirstYear && year <= kLastYear; }

/// The zone that times are read and shown in.
enum class TimeZone {
  utc,
  local,  ///< the C library's local zone: TZ, else the system's
};

/// The zone's offset from UTC at the instant, in seconds east. 0 for UTC, and where the C
/// library cannot convert the instant.
int64_t zoneOffset(TimeZone zone, int64_t seconds);

/// The zone's abbreviation at the instant: "UTC" for UTC; the local zone's as the C library
/// names it ("CET", "EDT", "+0530").
std::string zoneAbbreviation(TimeZone zone, int64_t seconds);

/// The local time of the instant: its seconds plus the zone's offset there.
TimePoint localTimeOf(TimeZone zone, TimePoint t);

/// The instants (whole seconds) whose local time is `localSeconds`, ascending: none when a
/// clock change skips it, two when one repeats it, else one.
std::vector<int64_t> instantsAt(TimeZone zone, int64_t localSeconds);

/// The first instant of the local day `days` (days since 1970-01-01): its midnight, or where a
/// clock change skips midnight, the change.
int64_t dayStart(TimeZone zone, int64_t days);

/// "YYYY-MM-DD" of the civil time, the year in four digits at least.
std::string isoDate(const CivilTime& civil);
