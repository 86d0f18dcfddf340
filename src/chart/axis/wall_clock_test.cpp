/*
 * Checks calendar arithmetic, overflow-checked instants and local time lookups against fixed
 * expected values. The calendar and overflow tests need no zone. Those that read local time use a
 * fixture that changes the process-wide TZ variable, so they must call useZone() before any
 * lookup, and TearDown() puts the old value back for later tests.
 */
#include "chart/axis/wall_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

/// Sets TZ for the test's length, and back after it.
class ZoneTest : public ::testing::Test {
 protected:
  void useZone(const char* zone) {
    ASSERT_EQ(setenv("TZ", zone, 1), 0);
    // The C library may keep using the zone it read earlier, since localtime_r need not look at TZ
    // again; tzset() makes the change take effect.
    tzset();
  }
  void TearDown() override {
    // An unset TZ is restored by unsetting it, because an empty value is not the same as no value.
    if (saved_) {
      (void)setenv("TZ", saved_->c_str(), 1);
    } else {
      (void)unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Read while the fixture is constructed, before a test body can call useZone(). The text is
  // copied because setenv may invalidate the pointer getenv returned.
  std::optional<std::string> saved_ =
      std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

TEST(WallClock, CalendarDaysAndBack) {
  struct Row {
    int64_t year;
    int month, day;
    int64_t days;  // since 1970-01-01, from Python's date.toordinal()
  };
  const Row rows[] = {{1, 1, 1, -719162},     {1969, 12, 31, -1},  {1970, 1, 1, 0},
                      {2000, 2, 29, 11016},   {2026, 3, 2, 20514}, {2100, 3, 1, 47541},
                      {9999, 12, 31, 2932896}};
  for (const Row& r : rows) {
    EXPECT_EQ(daysFromCivil(r.year, r.month, r.day), r.days) << r.year << "-" << r.month;
    // 3723 seconds is 1 h 2 min 3 s, which the packed check below reads as 10203. For days before
    // 1970 it also shows that the time of day counts forward from midnight.
    const CivilTime civil = civilFromSeconds(r.days * kSecondsPerDay + 3723);
    EXPECT_EQ(civil.year, r.year);
    EXPECT_EQ(civil.month, r.month);
    EXPECT_EQ(civil.day, r.day);
    EXPECT_EQ(civil.hour * 10000 + civil.minute * 100 + civil.second, 10203);
  }
  // Every day of 800 years, around both ends of an era, comes back as itself.
  for (int64_t days = -900'000; days < -900'000 + 800 * 366; days += 1) {
    const CivilTime c = civilFromSeconds(days * kSecondsPerDay);
    ASSERT_EQ(daysFromCivil(c.year, c.month, c.day), days);
  }
  EXPECT_EQ(weekdayOfDay(20514), 0);  // 2026-03-02, a Monday
  EXPECT_EQ(weekdayOfDay(0), 3);      // 1970-01-01, a Thursday
  EXPECT_EQ(weekdayOfDay(-1), 2);
  // 1900 is divisible by 100 but not by 400, so it is no leap year; 2000 is.
  EXPECT_EQ(daysInMonth(1900, 2), 28);
  EXPECT_EQ(daysInMonth(2000, 2), 29);
}

TEST(WallClock, InstantsChecked) {
  EXPECT_EQ(addNanos({5, 999'999'999}, 1), (TimePoint{6, 0}));
  EXPECT_EQ(addNanos({5, 0}, -1), (TimePoint{4, 999'999'999}));
  // The seconds round down: -9223372037 s plus 145,224,192 ns is exactly INT64_MIN nanoseconds.
  EXPECT_EQ(addNanos({0, 0}, INT64_MIN), (TimePoint{-9223372037, 145'224'192}));
  // The extra nanosecond carries into seconds that are already at their maximum.
  EXPECT_FALSE(addNanos({INT64_MAX, 999'999'999}, 1));
  EXPECT_FALSE(addSeconds({INT64_MIN, 0}, -1));
  // 100 - 200 ns is negative, so one second is borrowed: 2 s - 100 ns becomes 1 s and 999,999,900
  // ns.
  EXPECT_EQ(difference({3, 100}, {1, 200}), (TimePoint{1, 999'999'900}));
  EXPECT_FALSE(difference({INT64_MIN, 0}, {1, 0}));
}

TEST_F(ZoneTest, LocalTimesThatAClockChangeSkipsOrRepeats) {
  useZone("Europe/Berlin");
  const auto local = [](int64_t year, int month, int day, int hour, int minute) {
    return daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60;
  };
  // Clocks go from 02:00 to 03:00 that night, so 02:30 never occurs.
  EXPECT_EQ(instantsAt(TimeZone::local, local(2026, 3, 29, 2, 30)), std::vector<int64_t>{});
  // Python: datetime(2026, 10, 25, 2, 30, tzinfo=Berlin, fold=0 and 1).timestamp()
  EXPECT_EQ(instantsAt(TimeZone::local, local(2026, 10, 25, 2, 30)),
            (std::vector<int64_t>{1792888200, 1792891800}));
  EXPECT_EQ(instantsAt(TimeZone::local, local(2026, 3, 1, 10, 0)),
            std::vector<int64_t>{1772355600});
  EXPECT_EQ(zoneAbbreviation(TimeZone::local, 1772355600), "CET");
  EXPECT_EQ(zoneAbbreviation(TimeZone::local, 1792888200), "CEST");
  EXPECT_EQ(zoneAbbreviation(TimeZone::utc, 1792888200), "UTC");
  EXPECT_EQ(instantsAt(TimeZone::utc, 1792888200), std::vector<int64_t>{1792888200});
}

TEST_F(ZoneTest, ADayWhoseMidnightIsSkippedStartsAtTheChange) {
  // Sao Paulo, 2018-11-04: from 00:00 straight to 01:00 (Python gives 1541300400 for the
  // day's first instant, its 01:00).
  useZone("America/Sao_Paulo");
  EXPECT_EQ(dayStart(TimeZone::local, daysFromCivil(2018, 11, 4)), 1541300400);
  // The day lost an hour at its start, so the next one begins 23 hours later, not 24.
  EXPECT_EQ(dayStart(TimeZone::local, daysFromCivil(2018, 11, 5)), 1541300400 + 23 * 3600);
  EXPECT_EQ(dayStart(TimeZone::utc, 0), 0);
}

}  // namespace
