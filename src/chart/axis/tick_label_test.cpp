#include "chart/axis/tick_label.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FormatTickLabel, RoundsThenWritesFourSignificantDigits) {
  struct Case {
    double v;
    int q;
    const char* label;
  };
  const Case cases[] = {
      {0, 4, "0"},
      {-0.0, 4, "0"},
      {-0.00001, 4, "0"},  // rounds to nothing: never "-0"
      {-0.00004, 4, "0"},
      {0.03125, 4, "0.0313"},  // an exact half goes away from zero...
      {-0.03125, 4, "-0.0313"},
      {0.00005, 4, "0.0001"},
      {-0.6000000000000001, 4, "-0.6"},
      {9999.600000000002, 4, "1e+04"},  // four digits make neighbours equal
      {12000, 4, "1.2e+04"},            // whole numbers are not rounded
      {123456.789, 4, "1.235e+05"},
      {-30, 4, "-30"},
      {1e-5, 6, "1e-05"},
      {1e-310, 320, "1e-310"},  // 10^q overflows: the value stands as it is
  };
  for (const Case& c : cases) EXPECT_EQ(formatTickLabel(c.v, c.q), c.label) << c.v;
}

TEST(FormatTickLabel, MoreDigitsAreWrittenOutInFull) {
  struct Case {
    double v;
    int digits;
    const char* label;
    int q = 4;
  };
  const Case cases[] = {
      {1000010, 6, "1000010"},  // where "%.6g" would write 1.00001e+06
      {1000000, 6, "1000000"},
      {999990, 6, "999990"},
      {999999.6000000001, 7, "999999.6"},
      {1000000.2000000001, 7, "1000000"},  // rounded to seven digits
      {999999.96, 7, "1000000"},           // the rounding carries into a new digit
      {-28933380, 8, "-28933380"},
      {0.000123456, 5, "0.00012346", 9},
      {1.23456e-7, 5, "1.2346e-07", 12},  // far below 1: the exponent form stays
      {1e30, 5, "1e+30"},
      {0, 9, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatTickLabel(c.v, c.q, c.digits), c.label) << c.v;
}

TEST(DistinctTickLabels, FourDigitsUnlessTheyRepeat) {
  struct Case {
    std::vector<double> values;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      // Distinct already: as ever, exponent form included.
      {{3000, 6000, 9000, 12000}, {"3000", "6000", "9000", "1.2e+04"}},
      {{-0.6, 0, 0.6}, {"-0.6", "0", "0.6"}},
      // The fewest digits that tell every label apart, no more.
      {{999990, 1000000, 1000010}, {"999990", "1000000", "1000010"}},
      {{9999, 9999.6, 10000.2, 10000.8}, {"9999", "9999.6", "10000", "10001"}},
      {{28933380, 28933440, 28933500}, {"28933380", "28933440", "28933500"}},
      {{-1000010, -1000000}, {"-1000010", "-1000000"}},
      {{123456789012, 123456789013}, {"123456789012", "123456789013"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(distinctTickLabels(c.values, 4), c.labels);
  // Values that rounding to the decimal places makes equal cannot be told apart by digits.
  EXPECT_EQ(distinctTickLabels(std::vector<double>{1.00001, 1.00002}, 4),
            (std::vector<std::string>{"1", "1"}));
}

}  // namespace
