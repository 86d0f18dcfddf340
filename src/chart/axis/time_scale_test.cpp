/*
 * Checks the conversions between window numbers, axis values and instants, and which windows have
 * a time that labels can show. Each test builds a TimeScale with scaleOf and compares exactly,
 * without tolerance, because the chosen inputs have exact results even where 64-bit nanoseconds
 * would overflow.
 */
#include "chart/axis/time_scale.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// UTC keeps the results independent of the machine's zone. valueOrigin stays 0, so axis values and
// window numbers coincide.
TimeScale scaleOf(TimePoint origin, int64_t width) {
  TimeScale scale;
  scale.origin = origin;
  scale.ticksPerWindow = width;
  scale.zone = TimeZone::utc;
  return scale;
}

TEST(TimeScale, WindowTimesExactOrNone) {
  struct Row {
    TimePoint origin;
    int64_t width, window;
    std::optional<TimePoint> time;
  };
  // Nanoseconds count upwards from the second below, so -2^63 ns is -9223372037 s plus 145224192
  // ns.
  const Row rows[] = {
      {{1772355600, 250'000'000}, 90'000'000'000, -3, TimePoint{1772355330, 250'000'000}},
      {{0, 0}, 1, INT64_MIN, TimePoint{-9223372037, 145'224'192}},
      {{0, 0}, 1, INT64_MAX, TimePoint{9223372036, 854'775'807}},
      // 10^12 windows of a second and a nanosecond: 10^12 s and 1000 s.
      {{0, 0}, 1'000'000'001, 1'000'000'000'000, TimePoint{1'000'000'001'000, 0}},
      // The widest windows, either way: 2^63 - 1 ns each.
      {{0, 0}, INT64_MAX, -1, TimePoint{-9223372037, 145'224'193}},
      {{0, 0}, INT64_MAX, 1'000'000'000, TimePoint{9223372036854775807, 0}},
      {{0, 0}, INT64_MAX, INT64_MAX, std::nullopt},
      {{0, 0}, INT64_MAX, INT64_MIN, std::nullopt},
      {{INT64_MAX, 0}, 1'000'000'000, 1, std::nullopt},
      {{INT64_MAX, 999'999'999}, 1, 1, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.width << " x " << r.window);
    const std::optional<TimePoint> t = windowTime(scaleOf(r.origin, r.width), r.window);
    ASSERT_EQ(t.has_value(), r.time.has_value());
    if (t) {
      EXPECT_EQ(t->seconds, r.time->seconds);
      EXPECT_EQ(t->nanos, r.time->nanos);
    }
  }
}

TEST(TimeScale, ValuesOfTimesAndTimesOfValues) {
  const TimeScale scale = scaleOf({1772355600, 0}, 60'000'000'000);
  EXPECT_EQ(valueOfTime(scale, {1772355600 + 90, 0}), 1.5);
  EXPECT_EQ(valueOfTime(scale, {1772355600 - 60, 0}), -1);
  // About 7.4 * 10^9 seconds from the origin, still within the branch that counts whole
  // nanoseconds.
  EXPECT_EQ(valueOfTime(scale, *windowTime(scale, 123456789)), 123456789);
  EXPECT_EQ(timeOfValue(scale, 1.5, true), (TimePoint{1772355600 + 120, 0}));
  EXPECT_EQ(timeOfValue(scale, 1.5, false), (TimePoint{1772355600 + 60, 0}));
  // Rejected by the 2^63 limit before the cast to int64_t, which would be undefined for this
  // value.
  EXPECT_FALSE(timeOfValue(scale, 1e300, false));
  // A thousand years of windows of a second, beyond what nanoseconds in 64 bits hold.
  const TimeScale seconds = scaleOf({0, 0}, 1'000'000'000);
  EXPECT_EQ(valueOfTime(seconds, {31'556'952'000, 0}), 31'556'952'000.0);
}

TEST(TimeScale, LabelTimesInTheYearsOneTo9999) {
  TimeScale scale = scaleOf({253402300799, 0}, 1'000'000'000);  // 9999-12-31T23:59:59Z
  EXPECT_TRUE(hasLabelTime(scale, 0));
  EXPECT_FALSE(hasLabelTime(scale, 1));
  scale.origin = {-62135596800, 0};  // 0001-01-01T00:00:00Z
  EXPECT_TRUE(hasLabelTime(scale, 0));
  EXPECT_FALSE(hasLabelTime(scale, -1));
  // This instant exists in 64-bit seconds but is turned down before the local time is computed.
  EXPECT_FALSE(hasLabelTime(scale, INT64_MAX));
  scale.elapsed = true;
  scale.origin = {};
  EXPECT_TRUE(hasLabelTime(scale, INT64_MAX));
  scale.ticksPerWindow = INT64_MAX;
  // Elapsed labels skip the year check, yet the window times the width overflows, so there is no
  // time to show.
  EXPECT_FALSE(hasLabelTime(scale, INT64_MAX));
}

}  // namespace
