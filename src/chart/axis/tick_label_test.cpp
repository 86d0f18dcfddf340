#include "chart/axis/tick_label.h"

#include <gtest/gtest.h>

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

}  // namespace
