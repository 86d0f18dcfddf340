#include "chart/axis/time_ticks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int64_t kMinute = 60'000'000'000;
constexpr int64_t k20260301 = 1772323200;  // 2026-03-01T00:00:00Z

TimeScale utcScale(int64_t originSeconds, int64_t width) {
  TimeScale scale;
  scale.origin = {originSeconds, 0};
  scale.ticksPerWindow = width;
  scale.zone = TimeZone::utc;
  return scale;
}

TimeStep ladderStep(const TimeScale& scale, const std::string& name) {
  for (const TimeStep& step : timeStepLadder(scale)) {
    if (stepName(step) == name) return step;
  }
  ADD_FAILURE() << "no step " << name;
  return {};
}

std::vector<std::string> majorLabels(const TimeTickChoice& choice) {
  std::vector<std::string> labels;
  for (const AxisTick& t : choice.ticks) {
    if (isMajor(t)) labels.push_back(t.label);
  }
  return labels;
}

/// A judge that lets at most `most` major ticks fit.
MajorTickFit atMost(size_t most) {
  return [most](const std::vector<AxisTick>& majors) { return majors.size() <= most; };
}

TEST(TimeTicks, ElapsedLabelsAsHoursMinutesAndDays) {
  TimeScale scale = utcScale(0, kMinute);
  scale.elapsed = true;
  struct Row {
    std::string step;
    std::vector<TimePoint> times;
    std::vector<std::string> labels;
  };
  const Row rows[] = {
      {"30 min", {{0, 0}, {1800, 0}, {3600, 0}, {-1800, 0}}, {"0:00", "0:30", "1:00", "-0:30"}},
      {"10 s", {{10, 0}, {86410, 0}}, {"0:00:10", "1d 00:00:10"}},
      {"6 h", {{2 * 86400 + 6 * 3600, 0}, {-86400, 0}}, {"2d 06:00", "-1d 00:00"}},
      {"2 d", {{2 * 86400, 0}, {0, 0}, {-4 * 86400, 0}}, {"2d", "0d", "-4d"}},
      {"500 ms", {{0, 500'000'000}, {-1, 500'000'000}}, {"0:00:00.5", "-0:00:00.5"}},
      {"20 ns", {{0, 40}}, {"0:00:00.00000004"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.step);
    EXPECT_EQ(timeLabels(scale, ladderStep(scale, r.step), r.times), r.labels);
  }
}

TEST(TimeTicks, SmallestStepWhoseLabelsFit) {
  // Three hours from 09:00: at most 7 labels take half-hour steps, at most 4 hourly, 2 of
  // two hours (10:00 and 12:00).
  const TimeScale scale = utcScale(k20260301 + 9 * 3600, kMinute);
  const AxisRange range{0, 180};
  const TimeTickChoice halfHours = timeAxisTicks(scale, range, 100, atMost(7));
  EXPECT_EQ(halfHours.stepName, "30 min");
  EXPECT_EQ(majorLabels(halfHours), (std::vector<std::string>{"09:00", "09:30", "10:00", "10:30",
                                                              "11:00", "11:30", "12:00"}));
  // Minor ticks at the quarter hours between, after the major ones and in order.
  ASSERT_EQ(halfHours.ticks.size(), 13u);
  for (size_t i = 7; i < halfHours.ticks.size(); ++i) {
    EXPECT_EQ(halfHours.ticks[i].label, "");
    EXPECT_EQ(halfHours.ticks[i].value, 15.0 + 30 * static_cast<double>(i - 7));
  }
  EXPECT_EQ(timeAxisTicks(scale, range, 100, atMost(4)).stepName, "1 h");
  EXPECT_EQ(timeAxisTicks(scale, range, 100, atMost(2)).stepName, "2 h");
  // None fits: the first major tick of the last step with any stands alone, there noon.
  const TimeTickChoice none =
      timeAxisTicks(scale, range, 100, [](const std::vector<AxisTick>&) { return false; });
  EXPECT_EQ(majorLabels(none), (std::vector<std::string>{"12:00"}));
  EXPECT_EQ(none.stepName, "12 h");
}

TEST(TimeTicks, LabelsThatWouldRepeatTakeTheirDate) {
  // Two days at six-hour steps: 06:00 comes twice, so the times of day carry their dates.
  const TimeScale scale = utcScale(k20260301, kMinute);
  const TimeTickChoice choice = timeAxisTicks(scale, {0, 2 * 1440}, 100, atMost(9));
  EXPECT_EQ(choice.stepName, "6 h");
  EXPECT_EQ(majorLabels(choice),
            (std::vector<std::string>{"Mar 1", "Mar 1 06:00", "Mar 1 12:00", "Mar 1 18:00", "Mar 2",
                                      "Mar 2 06:00", "Mar 2 12:00", "Mar 2 18:00", "Mar 3"}));
  // A format of its own whose labels repeat at every step but the largest ones.
  TimeScale formatted = scale;
  formatted.format = "%M";
  EXPECT_EQ(majorLabels(timeAxisTicks(formatted, {0, 2 * 1440}, 100, atMost(100))),
            (std::vector<std::string>{"00"}));
}

TEST(TimeTicks, NoTicksOutsideTheYearsLabelsShow) {
  // Windows of a day from 9999-12-25 to past the year 10000, which begins at window 7.
  const TimeScale scale = utcScale(253401696000, 86'400'000'000'000);
  const TimeTickChoice choice = timeAxisTicks(scale, {0, 20}, 100, atMost(100));
  const std::vector<std::string> labels = majorLabels(choice);
  ASSERT_FALSE(labels.empty());
  EXPECT_TRUE(labels.back().starts_with("Dec 31")) << labels.back();
  for (const AxisTick& t : choice.ticks) EXPECT_LT(t.value, 7.0);
  EXPECT_TRUE(timeAxisTicks(scale, {1e16, 2e16}, 100, atMost(100)).ticks.empty());
}

}  // namespace
