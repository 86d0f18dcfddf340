/*
 * Turns the text of a start time into an instant in two steps. parseStartTime consumes the text
 * from the front through a Reader and yields either an instant, when the text fixes one, or a
 * local time counted as if it were UTC. resolveStartTime returns the instant as it is, or looks
 * the local time up in the given zone, where a clock change can leave it no instant or two. Text
 * that is malformed and text outside the supported years get different errors.
 */
#include "app/start_time.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

/// Reads the text from its start, a piece at a time; a piece that is not there leaves it.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool done() const { return rest_.empty(); }
  bool skip(char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }
  /// One of the characters, which comes back; '\0' when none is next.
  char oneOf(std::string_view chars) {
    if (rest_.empty() || chars.find(rest_.front()) == std::string_view::npos) return '\0';
    const char c = rest_.front();
    rest_.remove_prefix(1);
    return c;
  }
  /// `count` decimal digits as a number; `alone`: no further digit may follow them.
  std::optional<int> digits(size_t count, bool alone = true) {
    if (rest_.size() < count) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < count; ++i) {
      if (rest_[i] < '0' || rest_[i] > '9') return std::nullopt;
      value = value * 10 + (rest_[i] - '0');
    }
    // Refuses "12026-03-01", whose first four digits would otherwise pass as the year 1202.
    if (alone && rest_.size() > count && rest_[count] >= '0' && rest_[count] <= '9')
      return std::nullopt;
    rest_.remove_prefix(count);
    return value;
  }
  /// One to nine digits of a fraction, as nanoseconds.
  std::optional<int64_t> fraction() {
    size_t count = 0;
    int64_t nanos = 0;
    while (count < rest_.size() && rest_[count] >= '0' && rest_[count] <= '9') {
      // A tenth digit is refused, not rounded away.
      if (count == 9) return std::nullopt;
      nanos = nanos * 10 + (rest_[count] - '0');
      ++count;
    }
    if (count == 0) return std::nullopt;
    // Scales to nine places: "25" becomes 250000000.
    for (size_t i = count; i < 9; ++i) nanos *= 10;
    rest_.remove_prefix(count);
    return nanos;
  }
  /// The digits of a whole number that fits 64 bits.
  std::optional<int64_t> number() {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    // The caller has already taken the sign, so a second one, as in "@--1", is refused here.
    // Testing for no progress first keeps front() off an empty text. A number too large for 64
    // bits also ends here.
    if (error != std::errc() || end == rest_.data() || rest_.front() == '-') return std::nullopt;
    rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
    return value;
  }

 private:
  // A view into the caller's text, which must outlive the reader; it only shrinks from the front.
  std::string_view rest_;
};

Error unreadable(std::string_view text) {
  return Error{"invalid start time '" + std::string(text) +
               "' (2026-03-01T09:00:00Z, 2026-03-01T09:00:00+01:00, 2026-03-01 09:00 in the "
               "labels' zone, @SECONDS of Unix time, or epoch)"};
}

Error outsideYears(std::string_view text) {
  return Error{"start time '" + std::string(text) + "' lies outside the years 1 to 9999"};
}

/// "@SECONDS": a sign, the whole seconds and up to nine decimals.
Result<StartTime> unixTime(std::string_view text) {
  Reader r(text.substr(1));
  const bool negative = r.oneOf("+-") == '-';
  const std::optional<int64_t> whole = r.number();
  // Starts at 0 so that a missing fraction is valid, while a point without digits after it, as in
  // "@1.", leaves it unset.
  std::optional<int64_t> nanos = 0;
  if (whole && r.skip('.')) nanos = r.fraction();
  if (!whole || !nanos || !r.done()) return unreadable(text);
  // Years 1 to 9999 lie within 2^38 seconds of 1970: no sum below can overflow.
  TimePoint t{negative ? -*whole : *whole, 0};
  // Nanoseconds count forward from the second, so a negative fraction borrows one: "@-1.25"
  // becomes second -2 and 750000000 ns. As number() never returns a negative value, neither the
  // negation nor the borrow can overflow.
  if (negative && *nanos > 0) t = {t.seconds - 1, kNanosPerSecond - *nanos};
  if (!negative) t.nanos = *nanos;
  // Tested after the borrow, so a fraction that reaches back before the first year is refused too.
  if (*whole > kLastYearEnd || t.seconds < kFirstYearStart || t.seconds >= kLastYearEnd)
    return outsideYears(text);
  return StartTime{std::string(text), t, {}};
}

/// The offset after a time: Z, or a sign and HH:MM, HHMM or HH; in seconds east.
std::optional<int64_t> offsetSeconds(Reader& r) {
  if (r.oneOf("Zz") != '\0') return 0;
  const char sign = r.oneOf("+-");
  if (sign == '\0') return std::nullopt;
  const std::optional<int> hours = r.digits(2, false);  // HHMM: the minutes may follow
  std::optional<int> minutes = 0;
  // Minutes stay 0 for the HH form. Otherwise exactly two digits must follow, with or without the
  // colon: "+0130" gives 5400, while "+01:" leaves them unset and is refused below.
  if (hours && !r.done()) {
    const bool colon = r.skip(':');
    minutes = r.digits(2);
    if (!colon && !minutes) return std::nullopt;
  }
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  const int64_t seconds = *hours * 3600 + *minutes * 60;
  return sign == '-' ? -seconds : seconds;
}

std::string offsetText(int64_t seconds) {
  char text[48];
  // The sign is printed on its own, so the division works on the magnitude: -19800 gives "-05:30".
  const int64_t magnitude = std::llabs(seconds);
  (void)std::snprintf(text, sizeof text, "%c%02lld:%02lld", seconds < 0 ? '-' : '+',
                      static_cast<long long>(magnitude / 3600),
                      static_cast<long long>(magnitude / 60 % 60));
  return text;
}

}  // namespace

Result<StartTime> parseStartTime(std::string_view text) {
  if (text == "epoch") return StartTime{std::string(text), TimePoint{}, {}};
  if (text.starts_with("@")) return unixTime(text);

  Reader r(text);
  // The pieces are read without a check after each, because a missing one only leaves its value
  // unset; the test below must come before any of them is used.
  const std::optional<int> year = r.digits(4);
  const bool dash1 = r.skip('-');
  const std::optional<int> month = r.digits(2);
  const bool dash2 = r.skip('-');
  const std::optional<int> day = r.digits(2);
  if (!year || !dash1 || !month || !dash2 || !day) return unreadable(text);
  // The month is checked first, so daysInMonth gets only 1 to 12.
  if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month))
    return unreadable(text);
  // Four digits cannot exceed 9999, so only the lower end needs a test.
  if (*year < kFirstYear) return outsideYears(text);

  int hour = 0, minute = 0, second = 0;
  int64_t nanos = 0;
  std::optional<int64_t> offset;
  // A date alone skips this block and keeps midnight; once a separator is present, hours and
  // minutes are required.
  if (!r.done()) {
    if (r.oneOf("Tt ") == '\0') return unreadable(text);
    const std::optional<int> h = r.digits(2);
    const bool colon = r.skip(':');
    const std::optional<int> m = r.digits(2);
    if (!h || !colon || !m || *h > 23 || *m > 59) return unreadable(text);
    hour = *h, minute = *m;
    if (r.skip(':')) {
      const std::optional<int> s = r.digits(2);
      if (!s || *s > 59) return unreadable(text);
      second = *s;
      if (r.oneOf(".,") != '\0') {
        const std::optional<int64_t> f = r.fraction();
        if (!f) return unreadable(text);
        nanos = *f;
      }
    }
    // Whatever is left must be an offset and nothing more, which also refuses decimals directly
    // after the minutes.
    if (!r.done()) {
      offset = offsetSeconds(r);
      if (!offset || !r.done()) return unreadable(text);
    }
  }
  const int64_t local = daysFromCivil(*year, *month, *day) * kSecondsPerDay + int64_t{hour} * 3600 +
                        int64_t{minute} * 60 + second;
  StartTime start{std::string(text), std::nullopt, {local, nanos}};
  // A clock east of UTC runs ahead, so the offset is subtracted: 09:00+01:00 is 08:00 UTC. The
  // test is for presence, not value, so Z, with offset 0, still sets the instant.
  if (offset) start.instant = TimePoint{local - *offset, nanos};
  return start;
}

Result<TimePoint> resolveStartTime(const StartTime& start, TimeZone zone) {
  if (start.instant) return *start.instant;
  // Holds each instant at which the clock of the zone shows this time: none when a change skips
  // it, more than one when a change repeats it.
  const std::vector<int64_t> instants = instantsAt(zone, start.local.seconds);
  if (instants.empty()) {
    return Error{"start time '" + start.text +
                 "' does not exist in the local zone: a clock change skips it"};
  }
  if (instants.size() > 1) {
    return Error{"start time '" + start.text +
                 "' occurs twice in the local zone, a clock change repeats it: add its offset, " +
                 offsetText(zoneOffset(zone, instants.front())) + " or " +
                 offsetText(zoneOffset(zone, instants.back()))};
  }
  return TimePoint{instants.front(), start.local.nanos};
}
