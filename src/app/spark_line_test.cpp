/*
 * Checks the text sparkLines draws, a line of level characters above a line of labels, and the
 * ramp rampForLocale picks. A table of SparkCase rows feeds one parameterised test, with series
 * and onesWithASpike building the input. Separate tests cover window numbers too large for a
 * double and the width of both lines. The locale rows pass their values as arguments, so the
 * environment of the run plays no part.
 */
#include "app/spark_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tally/case_test_name.h"

namespace {

/// Points at windows first, first + 1, ... with the counts given.
std::vector<SeriesPoint> series(double first, std::vector<double> counts) {
  std::vector<SeriesPoint> pts;
  // The windows are doubles, so ++ steps by exactly one only up to 2^53.
  for (double count : counts) pts.push_back({first++, count});
  return pts;
}

struct SparkCase {
  const char* name;
  std::vector<SeriesPoint> pts;
  int columns;
  SparkRamp ramp;
  const char* lines;
};

// Named apart from the SparkLines suite: GoogleTest does not let plain tests and fixture tests
// share a suite name.
class SparkLinesTest : public testing::TestWithParam<SparkCase> {};

TEST_P(SparkLinesTest, DrawsTheSeries) {
  const SparkCase& c = GetParam();
  EXPECT_EQ(sparkLines(c.pts, c.columns, c.ramp), c.lines);
}

// Windows beyond 2^53 come counted from the first; the line under the spark names them exactly.
TEST(SparkLines, NamesTheWindowsItIsGivenExactly) {
  // 9007199254740993 is 2^53 + 1, which no double holds. The 1 is the lowest count of the series,
  // so its 30 columns are the blank of the ramp.
  EXPECT_EQ(sparkLines(series(0, {1, 2}), 60, SparkRamp::ascii,
                       SparkEnds{9007199254740993, 9223372036854775807}),
            "                              @@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\n"
            "9007199254740993           max 2         9223372036854775807\n");
}

// Needs spikeAt < count, as the index is not checked.
std::vector<double> onesWithASpike(size_t count, size_t spikeAt) {
  std::vector<double> counts(count, 1);
  counts[spikeAt] = 50;
  return counts;
}

// Labels spread over the width if a blank fits on both sides of the maximum: "-5 max 42 -5" just
// fills 12 columns, but "0 max 50 99" needs 11 where there are 10, so the "to" form appears.
// Levels run from the lowest count to the highest: in {5, 0, 0, 3, 5} the 3 lies 4.2 steps up of
// 7, hence the fifth block.
INSTANTIATE_TEST_SUITE_P(
    Cases, SparkLinesTest,
    testing::Values(SparkCase{"OneColumnAWindow", series(0, {1, 2, 3, 4, 5, 6, 7, 8}), 8,
                              SparkRamp::blocks, "▁▂▃▄▅▆▇█\n0 to 7, max 8\n"},
                    SparkCase{"AsciiRamp", series(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 10,
                              SparkRamp::ascii, " .:-=+*#%@\n0 max 9  9\n"},
                    // Fewer windows than columns: each window over the columns that fall to it.
                    SparkCase{"FewerWindowsThanColumns", series(17, {1, 5}), 20, SparkRamp::blocks,
                              "▁▁▁▁▁▁▁▁▁▁██████████\n17     max 5      18\n"},
                    // More windows than columns: each column the largest count it covers.
                    SparkCase{"SpikeIsNotAveragedAway", series(0, onesWithASpike(100, 37)), 10,
                              SparkRamp::blocks, "▁▁▁█▁▁▁▁▁▁\n0 to 99, max 50\n"},
                    SparkCase{"SpikeInTheLastColumn", series(0, onesWithASpike(1001, 1000)), 7,
                              SparkRamp::ascii, "      @\n0 to 1000, max 50\n"},
                    // The zeros that fill the gaps between records are the lowest level.
                    SparkCase{"ZerosAreTheLowest", series(-2, {5, 0, 0, 3, 5}), 5,
                              SparkRamp::blocks, "█▁▁▅█\n-2 to 2, max 5\n"},
                    SparkCase{"OneCountThroughout", series(3, {7, 7, 7}), 3, SparkRamp::blocks,
                              "███\n3 to 5, max 7\n"},
                    SparkCase{"OneWindow", series(-5, {42}), 12, SparkRamp::ascii,
                              "@@@@@@@@@@@@\n-5 max 42 -5\n"},
                    SparkCase{"ExtremeCounts", series(-5, {0, 9.2e18, 4.6e18}), 3,
                              SparkRamp::blocks, "▁█▅\n-5 to -3, max 9200000000000000000\n"},
                    SparkCase{"NoColumns", series(0, {1, 2}), 0, SparkRamp::ascii,
                              "@\n0 to 1, max 2\n"},
                    SparkCase{"Empty", {}, 80, SparkRamp::blocks, ""}),
    CaseTestName());

TEST(SparkLines, LineIsAsWideAsTheTerminal) {
  std::vector<double> counts;
  for (int i = 0; i < 1234; ++i) counts.push_back(i % 17);
  // With 1234 windows, only the width 2000 has more columns than windows.
  for (int columns : {20, 80, 200, 1000, 2000}) {
    std::string lines = sparkLines(series(100, counts), columns, SparkRamp::ascii);
    // Bytes equal columns only in the ASCII ramp; a block character takes three bytes in UTF-8.
    size_t firstEnd = lines.find('\n');
    EXPECT_EQ(firstEnd, static_cast<size_t>(columns));
    std::string labels = lines.substr(firstEnd + 1);
    EXPECT_EQ(labels.size(), static_cast<size_t>(columns) + 1) << labels;
    EXPECT_TRUE(labels.starts_with("100 ")) << labels;
    EXPECT_TRUE(labels.ends_with(" 1333\n")) << labels;
    EXPECT_NE(labels.find(" max 16 "), std::string::npos) << labels;
  }
}

// Null stands for a variable that is not set, "" for one set to nothing; the search passes over
// both.
struct LocaleCase {
  const char* lcAll;
  const char* lcCtype;
  const char* lang;
  SparkRamp ramp;
};

TEST(RampForLocale, TheFirstSetVariableDecides) {
  const LocaleCase cases[] = {
      {nullptr, nullptr, nullptr, SparkRamp::ascii},
      {nullptr, nullptr, "en_GB.UTF-8", SparkRamp::blocks},
      {nullptr, nullptr, "C.utf8", SparkRamp::blocks},
      {nullptr, nullptr, "POSIX", SparkRamp::ascii},
      {nullptr, nullptr, "de_DE.ISO-8859-1", SparkRamp::ascii},
      {"C", nullptr, "en_GB.UTF-8", SparkRamp::ascii},
      {nullptr, "C", "en_GB.UTF-8", SparkRamp::ascii},
      {"", "en_US.UTF-8", "C", SparkRamp::blocks},
      {"", "", "", SparkRamp::ascii},
      {"en_US.utf-8", "C", "C", SparkRamp::blocks},
  };
  for (const LocaleCase& c : cases) {
    // Null must not reach the std::string constructor, so "-" is shown for it.
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcCtype ? c.lcCtype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    EXPECT_EQ(rampForLocale(c.lcAll, c.lcCtype, c.lang), c.ramp);
  }
}

}  // namespace
