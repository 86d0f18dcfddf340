// Implementation notes: a fixed step's round times are found by walking the instants: under
// the offset in force, the next local time that is a multiple of the step is turned back into
// an instant; when the offset there differs, a clock change lies between, which a bisection
// finds, and the walk goes on from it under the new offset. Each tick so found is kept only
// where its local time occurs first. Steps of days, months and years take the start of each
// local day that is round. Every sum is checked: a walk that would leave the 64-bit seconds
// ends there.

#include "chart/axis/time_ticks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "chart/axis/tick_label.h"
#include "integer_division.h"

namespace {

using Unit = TimeStep::Unit;

constexpr std::array<const char*, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

TimeStep fixedStep(int64_t seconds, int64_t nanos) { return {Unit::fixed, {seconds, nanos}, 0}; }

TimeStep countStep(Unit unit, int64_t count) { return {unit, {}, count}; }

/// The zone the ticks are round in: elapsed time has none.
TimeZone tickZone(const TimeScale& scale) { return scale.elapsed ? TimeZone::utc : scale.zone; }

/// A lower bound of the step's length in seconds, for counting its ticks beforehand.
double shortestSeconds(const TimeStep& step) {
  switch (step.unit) {
    case Unit::fixed:
      return static_cast<double>(step.length.seconds) +
             static_cast<double>(step.length.nanos) / 1e9;
    case Unit::days:
      return static_cast<double>(step.count) * 82'800;  // a day of 23 hours
    case Unit::months:
      return static_cast<double>(step.count) * 27 * 86'400;
    case Unit::years:
      return static_cast<double>(step.count) * 365 * 86'400;
  }
  return 1;
}

/// Whether every round time of `big` is one of `small`.
bool divides(const TimeStep& small, const TimeStep& big) {
  if (small.unit == Unit::fixed && big.unit == Unit::fixed) {
    if (small.length.nanos > 0) return big.length.nanos % small.length.nanos == 0;
    return big.length.nanos == 0 && big.length.seconds % small.length.seconds == 0;
  }
  // Every fixed step of the ladder divides a day, and days begin every calendar step.
  if (small.unit == Unit::fixed) return true;
  if (small.unit == Unit::days) {
    if (big.unit == Unit::days) return big.count % small.count == 0;
    return small.count == 1 && big.unit != Unit::fixed;
  }
  if (small.unit == Unit::months) {
    if (big.unit == Unit::months) return big.count % small.count == 0;
    return big.unit == Unit::years && 12 * big.count % small.count == 0;
  }
  return big.unit == Unit::years && big.count % small.count == 0;
}

// ---- Round times --------------------------------------------------------------------------

/// The first local time at or after `local` that is a multiple of the fixed step.
std::optional<TimePoint> roundUp(TimePoint local, const TimePoint& step) {
  if (step.nanos > 0) {
    const int64_t nanos = (local.nanos + step.nanos - 1) / step.nanos * step.nanos;
    return addNanos({local.seconds, 0}, nanos);
  }
  const int64_t past = floorMod(local.seconds, step.seconds);
  if (past == 0 && local.nanos == 0) return local;
  int64_t below = 0;
  if (__builtin_sub_overflow(local.seconds, past, &below)) return std::nullopt;
  return addSeconds({below, 0}, step.seconds);
}

/// The first second after `from` (whose offset is `offset`) up to `to`, whose offset differs;
/// `to`'s does.
int64_t nextChange(TimeZone zone, int64_t from, int64_t to, int64_t offset) {
  while (to - from > 1) {
    const int64_t middle = from + (to - from) / 2;
    if (zoneOffset(zone, middle) == offset)
      from = middle;
    else
      to = middle;
  }
  return to;
}

/// Whether the instant is the first at which its local time occurs.
bool occursFirst(TimeZone zone, int64_t instant, int64_t offset) {
  if (zone == TimeZone::utc) return true;
  const std::vector<int64_t> instants = instantsAt(zone, instant + offset);
  return instants.empty() || instants.front() >= instant;
}

std::optional<std::vector<TimePoint>> fixedRoundTimes(TimeZone zone, const TimePoint& step,
                                                      TimePoint from, TimePoint to, size_t most) {
  std::vector<TimePoint> times;
  TimePoint t = from;
  // Each turn keeps a tick, passes a clock change, or passes a time that occurs again; the
  // range holds about `most` steps, a clock change or two, and at most a repeated hour.
  const size_t mostTurns = 4 * most + 64;
  for (size_t turn = 0;; ++turn) {
    if (turn == mostTurns) return std::nullopt;
    const int64_t offset = zoneOffset(zone, t.seconds);
    const std::optional<TimePoint> local = addSeconds(t, offset);
    const std::optional<TimePoint> round = local ? roundUp(*local, step) : std::nullopt;
    const std::optional<TimePoint> tick = round ? addSeconds(*round, -offset) : std::nullopt;
    if (!tick) break;
    const TimePoint probe = std::min(*tick, to);
    if (zoneOffset(zone, probe.seconds) != offset) {
      t = {nextChange(zone, t.seconds, probe.seconds, offset), 0};
      continue;
    }
    if (*tick > to) break;
    if (occursFirst(zone, tick->seconds, offset)) {
      if (times.size() == most) return std::nullopt;
      times.push_back(*tick);
    }
    const std::optional<TimePoint> next = addNanos(*tick, 1);
    if (!next) break;
    t = *next;
  }
  return times;
}

/// The local day numbers from a day before `from` to a day after `to`.
std::pair<int64_t, int64_t> localDays(TimeZone zone, TimePoint from, TimePoint to) {
  return {floorDiv(localTimeOf(zone, from).seconds, kSecondsPerDay) - 1,
          floorDiv(localTimeOf(zone, to).seconds, kSecondsPerDay) + 1};
}

/// Appends the start of the local day when it lies in the range; false when that would make
/// more than `most`.
bool addDayStart(TimeZone zone, int64_t day, TimePoint from, TimePoint to, size_t most,
                 std::vector<TimePoint>& times) {
  const TimePoint start{dayStart(zone, day), 0};
  if (start < from || start > to) return true;
  if (times.size() == most) return false;
  times.push_back(start);
  return true;
}

std::optional<std::vector<TimePoint>> calendarRoundTimes(TimeZone zone, const TimeStep& step,
                                                         TimePoint from, TimePoint to,
                                                         size_t most) {
  std::vector<TimePoint> times;
  const auto [firstDay, lastDay] = localDays(zone, from, to);
  if (step.unit == Unit::days) {
    // Every day, the even days since 1970-01-01, or the Mondays.
    int64_t day = firstDay;
    if (step.count == 2) day += floorMod(day, 2);
    if (step.count == 7) day += (7 - weekdayOfDay(day)) % 7;
    for (; day <= lastDay; day += step.count)
      if (!addDayStart(zone, day, from, to, most, times)) return std::nullopt;
    return times;
  }
  const CivilTime first = civilFromSeconds(firstDay * kSecondsPerDay);
  const CivilTime last = civilFromSeconds(lastDay * kSecondsPerDay);
  if (step.unit == Unit::months) {
    // Months counted from January of year 0, the first of each round one.
    for (int64_t m = first.year * 12 + first.month - 1; m <= last.year * 12 + last.month - 1; ++m) {
      if (floorMod(m, step.count) != 0) continue;
      const int64_t day = daysFromCivil(floorDiv(m, 12), static_cast<int>(floorMod(m, 12)) + 1, 1);
      if (!addDayStart(zone, day, from, to, most, times)) return std::nullopt;
    }
    return times;
  }
  for (int64_t year = first.year + floorMod(-first.year, step.count); year <= last.year;
       year += step.count)
    if (!addDayStart(zone, daysFromCivil(year, 1, 1), from, to, most, times)) return std::nullopt;
  return times;
}

int64_t localYear(TimeZone zone, TimePoint t) {
  return civilFromSeconds(localTimeOf(zone, t).seconds).year;
}

// ---- Labels -------------------------------------------------------------------------------

std::string yearText(int64_t year) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%04lld", static_cast<long long>(year));
  return text;
}

std::string dateText(const CivilTime& civil) {
  return std::string(kMonthNames[static_cast<size_t>(civil.month - 1)]) + " " +
         std::to_string(civil.day);
}

/// The decimals of a second that a step below one needs: one for 500 ms, nine for 1 ns.
int fractionDigits(int64_t stepNanos) {
  int digits = 9;
  for (int64_t n = stepNanos; n % 10 == 0 && digits > 0; n /= 10) --digits;
  return digits;
}

/// ":SS" and ".ddd" as far as the step (a fixed one) needs them.
std::string secondsText(int second, int64_t nanos, const TimePoint& step) {
  if (step.nanos == 0 && step.seconds % 60 == 0) return "";
  char text[32];
  if (step.nanos == 0) {
    (void)std::snprintf(text, sizeof text, ":%02d", second);
  } else {
    const int digits = fractionDigits(step.nanos);
    int64_t fraction = nanos;
    for (int i = digits; i < 9; ++i) fraction /= 10;
    (void)std::snprintf(text, sizeof text, ":%02d.%0*lld", second, digits,
                        static_cast<long long>(fraction));
  }
  return text;
}

std::string clockText(const CivilTime& civil, int64_t nanos, const TimePoint& step) {
  char text[16];
  (void)std::snprintf(text, sizeof text, "%02d:%02d", civil.hour, civil.minute);
  return text + secondsText(civil.second, nanos, step);
}

/// A clock label as the step needs it; `dated`: with the date (or the year) that tells apart
/// what repeats from one day (or year) to the next.
std::string clockLabel(const TimeStep& step, const CivilTime& civil, int64_t nanos, bool dated) {
  const bool yearStart = civil.month == 1 && civil.day == 1;
  switch (step.unit) {
    case Unit::fixed:
      if (civil.hour == 0 && civil.minute == 0 && civil.second == 0 && nanos == 0)
        return yearStart ? yearText(civil.year) : dateText(civil);
      if (!dated) return clockText(civil, nanos, step.length);
      return dateText(civil).append(" ").append(clockText(civil, nanos, step.length));
    case Unit::days:
      if (yearStart) return yearText(civil.year);
      if (!dated) return dateText(civil);
      return dateText(civil).append(" ").append(yearText(civil.year));
    case Unit::months: {
      if (civil.month == 1) return yearText(civil.year);
      std::string month = kMonthNames[static_cast<size_t>(civil.month - 1)];
      if (dated) month.append(" ").append(yearText(civil.year));
      return month;
    }
    case Unit::years:
      break;
  }
  return yearText(civil.year);
}

/// The magnitude of an instant that may lie before the epoch, and its sign.
struct Magnitude {
  bool negative = false;
  uint64_t seconds = 0;
  int64_t nanos = 0;
};

Magnitude magnitudeOf(TimePoint t) {
  if (t.seconds >= 0) return {false, static_cast<uint64_t>(t.seconds), t.nanos};
  const auto whole = static_cast<uint64_t>(-(t.seconds + 1));  // no overflow at INT64_MIN
  if (t.nanos == 0) return {true, whole + 1, 0};
  return {true, whole, kNanosPerSecond - t.nanos};
}

/// Elapsed time as "H:MM", past a day "Nd HH:MM", to a minute, a second or a fraction as
/// `precision` (a fixed step) needs; "Nd" for whole days.
std::string elapsedText(TimePoint t, const TimePoint& precision) {
  const Magnitude m = magnitudeOf(t);
  const uint64_t days = m.seconds / kSecondsPerDay;
  const uint64_t secondOfDay = m.seconds % kSecondsPerDay;
  std::string text = m.negative ? "-" : "";
  char part[48];
  if (precision.nanos == 0 && precision.seconds % kSecondsPerDay == 0) {
    (void)std::snprintf(part, sizeof part, "%llud", static_cast<unsigned long long>(days));
    return text + part;
  }
  const auto hours = static_cast<int>(secondOfDay / 3600);
  const auto minutes = static_cast<int>(secondOfDay / 60 % 60);
  if (days > 0) {
    (void)std::snprintf(part, sizeof part, "%llud %02d:%02d", static_cast<unsigned long long>(days),
                        hours, minutes);
  } else {
    (void)std::snprintf(part, sizeof part, "%d:%02d", hours, minutes);
  }
  return text + part + secondsText(static_cast<int>(secondOfDay % 60), m.nanos, precision);
}

/// The broken-down local time that strftime formats, the zone's name included.
std::tm brokenDownTime(TimeZone zone, int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (zone == TimeZone::utc) {
    if (gmtime_r(&t, &tm) != nullptr) tm.tm_zone = "UTC";
  } else {
    (void)localtime_r(&t, &tm);  // the year is in range: it cannot fail
  }
  return tm;
}

std::string formattedLabel(const std::string& format, TimeZone zone, int64_t seconds) {
  const std::tm tm = brokenDownTime(zone, seconds);
  // strftime gives 0 both for a text that does not fit and for an empty one: a larger buffer
  // tells them apart, up to a size no label needs.
  for (size_t size = 64 + 4 * format.size(); size <= (1u << 16); size *= 4) {
    std::string text(size, '\0');
    const size_t length = std::strftime(text.data(), text.size(), format.c_str(), &tm);
    if (length > 0) return text.substr(0, length);
  }
  // An empty label would mark a minor tick.
  return " ";
}

/// The minor step of the ladder's step `index`: the largest smaller one that divides it.
std::optional<TimeStep> minorStep(const std::vector<TimeStep>& ladder, size_t index) {
  for (size_t i = index; i-- > 0;) {
    if (divides(ladder[i], ladder[index])) return ladder[i];
  }
  return std::nullopt;
}

/// The minor ticks of a step: its minor step's round times that are no major tick.
std::vector<AxisTick> minorTicks(const TimeScale& scale, const std::vector<TimeStep>& ladder,
                                 size_t index, const std::vector<TimePoint>& majors, TimePoint from,
                                 TimePoint to) {
  std::vector<AxisTick> ticks;
  const std::optional<TimeStep> minor = minorStep(ladder, index);
  if (!minor) return ticks;
  // A month of days is the most minor ticks a major one brings.
  constexpr size_t kMostPerMajor = 32;
  const std::optional<std::vector<TimePoint>> times =
      roundTimes(scale, *minor, from, to, (majors.size() + 1) * kMostPerMajor);
  if (!times) return ticks;
  for (const TimePoint& t : *times) {
    if (!std::binary_search(majors.begin(), majors.end(), t))
      ticks.push_back({valueOfTime(scale, t), ""});
  }
  return ticks;
}

}  // namespace

std::string stepName(const TimeStep& step) {
  switch (step.unit) {
    case Unit::fixed: {
      const TimePoint& l = step.length;
      if (l.nanos > 0) {
        if (l.nanos % 1'000'000 == 0) return std::to_string(l.nanos / 1'000'000) + " ms";
        if (l.nanos % 1'000 == 0) return std::to_string(l.nanos / 1'000) + " us";
        return std::to_string(l.nanos) + " ns";
      }
      if (l.seconds % kSecondsPerDay == 0) return std::to_string(l.seconds / kSecondsPerDay) + " d";
      if (l.seconds % 3600 == 0) return std::to_string(l.seconds / 3600) + " h";
      if (l.seconds % 60 == 0) return std::to_string(l.seconds / 60) + " min";
      return std::to_string(l.seconds) + " s";
    }
    case Unit::days:
      return step.count == 7 ? "1 w" : std::to_string(step.count) + " d";
    case Unit::months:
      return std::to_string(step.count) + " mo";
    case Unit::years:
      return std::to_string(step.count) + " y";
  }
  return "";
}

std::vector<TimeStep> timeStepLadder(const TimeScale& scale) {
  std::vector<TimeStep> ladder;
  for (int64_t power = 1; power < kNanosPerSecond; power *= 10)
    for (const int64_t k : {1, 2, 5}) ladder.push_back(fixedStep(0, k * power));
  for (const int64_t s :
       {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200})
    ladder.push_back(fixedStep(s, 0));
  if (scale.elapsed) {
    // Days from 0, then 1, 2 and 5 times the powers of ten of days, as far as seconds reach.
    for (const int64_t days : {1, 2, 7}) ladder.push_back(fixedStep(days * kSecondsPerDay, 0));
    for (int64_t power = 10; power <= INT64_MAX / 5 / kSecondsPerDay; power *= 10)
      for (const int64_t k : {1, 2, 5}) ladder.push_back(fixedStep(k * power * kSecondsPerDay, 0));
    return ladder;
  }
  for (const int64_t days : {1, 2, 7}) ladder.push_back(countStep(Unit::days, days));
  for (const int64_t months : {1, 3, 6}) ladder.push_back(countStep(Unit::months, months));
  for (int64_t power = 1; power <= 1000; power *= 10)
    for (const int64_t k : {1, 2, 5}) ladder.push_back(countStep(Unit::years, k * power));
  return ladder;
}

std::optional<std::vector<TimePoint>> roundTimes(const TimeScale& scale, const TimeStep& step,
                                                 TimePoint from, TimePoint to, size_t most) {
  const TimeZone zone = tickZone(scale);
  if (!scale.elapsed) {
    // Beyond two days of the years labels show, no zone's time falls within them.
    from = std::max(from, TimePoint{kFirstYearStart - 2 * kSecondsPerDay, 0});
    to = std::min(to, TimePoint{kLastYearEnd + 2 * kSecondsPerDay, 0});
  }
  if (to < from) return std::vector<TimePoint>{};
  std::optional<std::vector<TimePoint>> times =
      step.unit == Unit::fixed ? fixedRoundTimes(zone, step.length, from, to, most)
                               : calendarRoundTimes(zone, step, from, to, most);
  if (times && !scale.elapsed) {
    std::erase_if(*times, [&](const TimePoint& t) { return !isLabelYear(localYear(zone, t)); });
  }
  return times;
}

std::optional<std::vector<std::string>> timeLabels(const TimeScale& scale, const TimeStep& step,
                                                   const std::vector<TimePoint>& times) {
  std::vector<std::string> labels;
  labels.reserve(times.size());
  if (scale.elapsed) {
    // Each a different time, to the step's precision: they never repeat.
    const TimePoint precision =
        step.unit == Unit::fixed ? step.length : TimePoint{kSecondsPerDay, 0};
    for (const TimePoint& t : times) labels.push_back(elapsedText(t, precision));
    return labels;
  }
  if (!scale.format.empty()) {
    for (const TimePoint& t : times)
      labels.push_back(formattedLabel(scale.format, scale.zone, t.seconds));
    if (!allDistinct(labels)) return std::nullopt;
    return labels;
  }
  for (const bool dated : {false, true}) {
    labels.clear();
    for (const TimePoint& t : times) {
      const CivilTime civil = civilFromSeconds(localTimeOf(scale.zone, t).seconds);
      labels.push_back(clockLabel(step, civil, t.nanos, dated));
    }
    if (allDistinct(labels)) return labels;
  }
  return std::nullopt;
}

TimeTickChoice timeAxisTicks(const TimeScale& scale, const AxisRange& range, size_t mostMajors,
                             const MajorTickFit& fits) {
  if (!isUsableRange(range)) return {};
  const std::optional<TimePoint> from = timeOfValue(scale, range.minimum, true);
  const std::optional<TimePoint> to = timeOfValue(scale, range.maximum, false);
  if (!from || !to || *to < *from) return {};
  const double span = static_cast<double>(to->seconds) - static_cast<double>(from->seconds);

  const std::vector<TimeStep> ladder = timeStepLadder(scale);
  std::optional<size_t> fallbackStep;
  std::vector<TimePoint> fallbackTimes;
  std::vector<AxisTick> fallbackMajors;
  for (size_t i = 0; i < ladder.size(); ++i) {
    if (span / shortestSeconds(ladder[i]) > static_cast<double>(mostMajors) + 2) continue;
    const std::optional<std::vector<TimePoint>> times =
        roundTimes(scale, ladder[i], *from, *to, mostMajors);
    if (!times || times->empty()) continue;
    const std::optional<std::vector<std::string>> labels = timeLabels(scale, ladder[i], *times);
    if (!labels) continue;
    std::vector<AxisTick> majors;
    for (size_t k = 0; k < times->size(); ++k)
      majors.push_back({valueOfTime(scale, (*times)[k]), (*labels)[k]});
    if (fits(majors)) {
      std::vector<AxisTick> minors = minorTicks(scale, ladder, i, *times, *from, *to);
      majors.insert(majors.end(), minors.begin(), minors.end());
      return {stepName(ladder[i]), std::move(majors)};
    }
    fallbackStep = i;
    fallbackTimes = {times->front()};
    fallbackMajors = {majors.front()};
  }
  if (!fallbackStep) return {};
  std::vector<AxisTick> minors =
      minorTicks(scale, ladder, *fallbackStep, fallbackTimes, *from, *to);
  fallbackMajors.insert(fallbackMajors.end(), minors.begin(), minors.end());
  return {stepName(ladder[*fallbackStep]), std::move(fallbackMajors)};
}

std::string timeText(const TimeScale& scale, TimePoint t) {
  const TimePoint local = scale.elapsed ? t : localTimeOf(scale.zone, t);
  // The precision of the time itself: minutes, seconds, or as many decimals as it has.
  TimePoint precision{60, 0};
  if (local.nanos != 0) {
    int64_t step = 1;
    while (local.nanos % (step * 10) == 0) step *= 10;
    precision = {0, step};
  } else if (floorMod(local.seconds, 60) != 0) {
    precision = {1, 0};
  }
  if (scale.elapsed) return elapsedText(t, precision);
  const CivilTime civil = civilFromSeconds(local.seconds);
  return isoDate(civil) + " " + clockText(civil, t.nanos, precision);
}
