/*
 * Tests reading a start time and resolving it to an instant, from accepted forms through refused
 * ones to the two clock changes of a year. The accepted forms are resolved in UTC, so their
 * results do not depend on the zone of the machine. The last test sets TZ for the whole process
 * and puts the former value back at its end. Error messages are compared in full, so a change of
 * their wording must be made here too.
 */
#include "app/start_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr int64_t k0900 = 1772355600;  // 2026-03-01T09:00:00Z

TEST(StartTime, FormsItReads) {
  struct Row {
    std::string text;
    TimePoint utc;  // read in UTC where it has no offset
  };
  // Offsets move the instant the opposite way: +0130 lies 5400 seconds before k0900, -05 five
  // hours after it. The years 0001 and 9999 appear with their first and last seconds, the limits
  // of the range.
  const Row rows[] = {
      {"2026-03-01T09:00:00Z", {k0900, 0}},
      {"2026-03-01t09:00:00z", {k0900, 0}},
      {"2026-03-01 09:00Z", {k0900, 0}},
      {"2026-03-01T09:00", {k0900, 0}},
      {"2026-03-01 09:00", {k0900, 0}},
      {"2026-03-01", {k0900 - 9 * 3600, 0}},
      {"2026-03-01T09:00:00+01:00", {k0900 - 3600, 0}},
      {"2026-03-01T09:00:00+0130", {k0900 - 5400, 0}},
      {"2026-03-01T09:00-05", {k0900 + 5 * 3600, 0}},
      {"2026-03-01T09:00:00-00:00", {k0900, 0}},
      {"2026-03-01T09:00:00.25Z", {k0900, 250'000'000}},
      {"2026-03-01T09:00:00,5+00:00", {k0900, 500'000'000}},
      {"2026-03-01T09:00:00.123456789Z", {k0900, 123'456'789}},
      {"0001-01-01T00:00:00Z", {-62135596800, 0}},
      {"9999-12-31T23:59:59.999999999Z", {253402300799, 999'999'999}},
      {"@1767225600", {1767225600, 0}},
      {"@+1767225600.5", {1767225600, 500'000'000}},
      {"@-1.25", {-2, 750'000'000}},
      {"@0", {0, 0}},
      {"epoch", {0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const Result<StartTime> start = parseStartTime(r.text);
    // Stops the test here, since the lines below read through start.
    ASSERT_TRUE(start) << start.error().text;
    // The text must survive unchanged, because the errors of resolveStartTime quote it.
    EXPECT_EQ(start->text, r.text);
    const Result<TimePoint> t = resolveStartTime(*start, TimeZone::utc);
    ASSERT_TRUE(t) << t.error().text;
    EXPECT_EQ(t->seconds, r.utc.seconds);
    EXPECT_EQ(t->nanos, r.utc.nanos);
  }
}

TEST(StartTime, WhatItRefusesSaysWhy) {
  const std::string forms =
      "' (2026-03-01T09:00:00Z, 2026-03-01T09:00:00+01:00, 2026-03-01 09:00 in the labels' zone, "
      "@SECONDS of Unix time, or epoch)";
  // Near misses of the accepted forms: a digit too few or too many, a value one past its range, a
  // separator with nothing after it, or text left over. The last entry does not fit 64 bits, so it
  // counts as unreadable and not as out of range.
  for (const char* text : {"",
                           "now",
                           "Epoch",
                           "2026-3-01",
                           "2026-03-1",
                           "12026-03-01",
                           "2026-02-29",
                           "2026-13-01",
                           "2026-03-00",
                           "2026-03-01T",
                           "2026-03-01T09",
                           "2026-03-01T9:00",
                           "2026-03-01T24:00",
                           "2026-03-01T09:60",
                           "2026-03-01T09:00:60",
                           "2026-03-01T09:00:00.",
                           "2026-03-01Z",
                           "2026-03-01T09:00:00.1234567891Z",
                           "2026-03-01T09:00+24:00",
                           "2026-03-01T09:00+01:",
                           "2026-03-01T09:00+1",
                           "2026-03-01T09:00 +01:00",
                           "2026-03-01T09:00Z ",
                           "@",
                           "@-",
                           "@1e9",
                           "@12abc",
                           "@1.",
                           "@1.1234567890",
                           "@--1",
                           "@99999999999999999999"}) {
    SCOPED_TRACE(text);
    const Result<StartTime> start = parseStartTime(text);
    ASSERT_FALSE(start);
    EXPECT_EQ(start.error().text, "invalid start time '" + std::string(text) + forms);
  }
  // Well formed but out of range. The second and third lie one second beyond the first and last
  // seconds accepted above; the last is the largest int64_t, which still reads as a number.
  for (const char* text :
       {"0000-12-31T23:00:00Z", "@-62135596801", "@253402300800", "@9223372036854775807"}) {
    const Result<StartTime> start = parseStartTime(text);
    ASSERT_FALSE(start) << text;
    EXPECT_EQ(start.error().text,
              "start time '" + std::string(text) + "' lies outside the years 1 to 9999");
  }
}

TEST(StartTime, LocalTimesInTheLocalZone) {
  const char* saved = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string previous = saved != nullptr ? saved : "";
  ASSERT_EQ(setenv("TZ", "Europe/Berlin", 1), 0);
  // Makes the C library take up the new TZ.
  tzset();
  const auto resolved = [](const char* text) {
    Result<StartTime> start = parseStartTime(text);
    // EXPECT and not ASSERT, which GoogleTest allows only in functions that return void.
    EXPECT_TRUE(start) << text;
    return resolveStartTime(*start, TimeZone::local);
  };
  // Berlin is at +01:00 in winter, so 10:00 there is 09:00 UTC.
  const Result<TimePoint> winter = resolved("2026-03-01 10:00");
  ASSERT_TRUE(winter);
  EXPECT_EQ(winter->seconds, k0900);
  // The Z wins over the local zone, which puts this an hour after the line above.
  EXPECT_EQ(resolved("2026-03-01T10:00:00Z")->seconds, k0900 + 3600);
  // On this night the clock goes from 02:00 straight to 03:00.
  const Result<TimePoint> skipped = resolved("2026-03-29 02:30");
  ASSERT_FALSE(skipped);
  EXPECT_EQ(skipped.error().text,
            "start time '2026-03-29 02:30' does not exist in the local zone: a clock change skips "
            "it");
  // Here it goes back from 03:00 to 02:00, so 02:30 comes first at +02:00 and again at +01:00, the
  // order in which the message lists them.
  const Result<TimePoint> repeated = resolved("2026-10-25T02:30");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error().text,
            "start time '2026-10-25T02:30' occurs twice in the local zone, a clock change repeats "
            "it: add its offset, +02:00 or +01:00");
  // An unset TZ and an empty one can mean different zones, so a variable that was not set is
  // removed again.
  if (saved != nullptr) {
    (void)setenv("TZ", previous.c_str(), 1);
  } else {
    (void)unsetenv("TZ");
  }
  tzset();
}

}  // namespace
