// Implementation notes: the calendar arithmetic is Howard Hinnant's days_from_civil and
// civil_from_days (eras of 400 years, March-based years). The local zone is read only through
// localtime_r, instant by instant: a local time is turned back into instants by trying the
// offsets in force a day before, at, and a day after it, which finds every instant unless the
// zone changed its clocks three times within two days.

#include "chart/axis/wall_clock.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "integer_division.h"

namespace {

/// The local time's broken-down form from the C library, or nothing where it has none.
std::optional<std::tm> localTm(int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
  return tm;
}

/// seconds + delta, held at the ends of the 64-bit range rather than overflowing.
int64_t saturatingAdd(int64_t seconds, int64_t delta) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(seconds, delta, &sum)) return sum;
  return delta < 0 ? INT64_MIN : INT64_MAX;
}

}  // namespace

std::optional<TimePoint> addNanos(TimePoint t, int64_t nanos) {
  int64_t total = t.nanos + nanos % kNanosPerSecond;  // |total| < 2e9: no overflow
  int64_t carry = nanos / kNanosPerSecond + floorDiv(total, kNanosPerSecond);
  total -= floorDiv(total, kNanosPerSecond) * kNanosPerSecond;
  int64_t seconds = 0;
  if (__builtin_add_overflow(t.seconds, carry, &seconds)) return std::nullopt;
  return TimePoint{seconds, total};
}

std::optional<TimePoint> addSeconds(TimePoint t, int64_t seconds) {
  int64_t sum = 0;
  if (__builtin_add_overflow(t.seconds, seconds, &sum)) return std::nullopt;
  return TimePoint{sum, t.nanos};
}

std::optional<TimePoint> difference(TimePoint a, TimePoint b) {
  int64_t seconds = 0;
  if (__builtin_sub_overflow(a.seconds, b.seconds, &seconds)) return std::nullopt;
  int64_t nanos = a.nanos - b.nanos;
  if (nanos < 0) {
    nanos += kNanosPerSecond;
    if (__builtin_sub_overflow(seconds, 1, &seconds)) return std::nullopt;
  }
  return TimePoint{seconds, nanos};
}

int64_t daysFromCivil(int64_t year, int month, int day) {
  const int64_t y = month <= 2 ? year - 1 : year;
  const int64_t era = floorDiv(y, 400);
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CivilTime civilFromSeconds(int64_t seconds) {
  const int64_t days = floorDiv(seconds, kSecondsPerDay);
  const int64_t secondOfDay = seconds - days * kSecondsPerDay;
  const int64_t z = days + 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  CivilTime civil;
  civil.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  civil.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  civil.year = yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0);
  civil.hour = static_cast<int>(secondOfDay / 3600);
  civil.minute = static_cast<int>(secondOfDay / 60 % 60);
  civil.second = static_cast<int>(secondOfDay % 60);
  return civil;
}

int daysInMonth(int64_t year, int month) {
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<size_t>(month - 1)];
}

int weekdayOfDay(int64_t days) {
  // 1970-01-01 was a Thursday, 3 days after a Monday.
  const int64_t weekday = (days + 3) % 7;
  return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

int64_t zoneOffset(TimeZone zone, int64_t seconds) {
  if (zone == TimeZone::utc) return 0;
  const std::optional<std::tm> tm = localTm(seconds);
  return tm ? tm->tm_gmtoff : 0;
}

std::string zoneAbbreviation(TimeZone zone, int64_t seconds) {
  if (zone == TimeZone::utc) return "UTC";
  const std::optional<std::tm> tm = localTm(seconds);
  if (!tm || tm->tm_zone == nullptr) return "UTC";
  return tm->tm_zone;
}

TimePoint localTimeOf(TimeZone zone, TimePoint t) {
  return {saturatingAdd(t.seconds, zoneOffset(zone, t.seconds)), t.nanos};
}

std::vector<int64_t> instantsAt(TimeZone zone, int64_t localSeconds) {
  std::vector<int64_t> instants;
  const std::array<int64_t, 3> probes{saturatingAdd(localSeconds, -kSecondsPerDay), localSeconds,
                                      saturatingAdd(localSeconds, kSecondsPerDay)};
  for (const int64_t probe : probes) {
    const int64_t offset = zoneOffset(zone, probe);
    const int64_t instant = saturatingAdd(localSeconds, -offset);
    if (zoneOffset(zone, instant) == offset &&
        std::find(instants.begin(), instants.end(), instant) == instants.end())
      instants.push_back(instant);
  }
  std::sort(instants.begin(), instants.end());
  return instants;
}

int64_t dayStart(TimeZone zone, int64_t days) {
  const int64_t midnight = days * kSecondsPerDay;
  const std::vector<int64_t> instants = instantsAt(zone, midnight);
  if (!instants.empty()) return instants.front();
  // Midnight falls in a gap: the day begins with the change, the first instant whose local
  // time is past midnight. No clock goes back near a gap, so the local time rises through it.
  int64_t before = saturatingAdd(midnight, -2 * kSecondsPerDay);
  int64_t after = saturatingAdd(midnight, 2 * kSecondsPerDay);
  while (after - before > 1) {
    const int64_t middle = before + (after - before) / 2;
    if (saturatingAdd(middle, zoneOffset(zone, middle)) >= midnight)
      after = middle;
    else
      before = middle;
  }
  return after;
}

std::string isoDate(const CivilTime& civil) {
  char text[48];
  // The buffer holds every 64-bit year: the count snprintf returns is not needed.
  (void)std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(civil.year),
                      civil.month, civil.day);
  return text;
}
