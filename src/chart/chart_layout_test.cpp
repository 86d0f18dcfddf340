// The layout of the real chart font, checked against values worked out here from the font's
// own tables as FreeType reads them and the layout rules, term by term in their written order.

#include "chart/chart_layout.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chart/line_series.h"
#include "chart/test_chart.h"
#include "series_point.h"

namespace {

/// Which boxes reach furthest out on one axis: (pl, dl) on the low side, (ph, dh) on the high.
struct Choice {
  double pl = 0, dl = 0, ph = 1, dh = 0;
};

Extent expectedExtent(double lo, double hi, const Choice& c) {
  const double a = lo - c.dl;
  const double b = hi - c.dh;
  return {(c.pl * b - c.ph * a) / (c.pl - c.ph), ((c.pl - 1) * b - c.ph * a + a) / (c.pl - c.ph)};
}

class ChartLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string file = (buildFontDirectory() / "NimbusRomNo9L-Regu.ttf").string();
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    ASSERT_EQ(FT_New_Face(library_, file.c_str(), 0, &face_), 0) << file;
    Result<Chart> made = newRunChart();
    ASSERT_TRUE(made) << made.error().text;
    chart_ = std::move(*made);
  }

  void TearDown() override {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  double scale(double size) const { return size / face_->units_per_EM; }
  double ascent(double size) const { return face_->bbox.yMax * scale(size); }
  double descent(double size) const { return face_->bbox.yMin * scale(size); }

  /// Advance widths and kerning summed in font units, then scaled.
  double width(const std::string& text, double size) const {
    long total = 0;
    FT_UInt previous = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const FT_UInt glyph = FT_Get_Char_Index(face_, static_cast<unsigned char>(text[i]));
      EXPECT_EQ(FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE), 0);
      total += face_->glyph->advance.x;
      if (i > 0) {
        FT_Vector kern{};
        EXPECT_EQ(FT_Get_Kerning(face_, previous, glyph, FT_KERNING_UNSCALED, &kern), 0);
        total += kern.x;
      }
      previous = glyph;
    }
    return static_cast<double>(total) * scale(size);
  }

  /// The X axis's major labels, each centred under its tick: the half widths of neighbours
  /// meet at most.
  void expectXLabelsApart(const ChartLayout& layout, const std::string& what) const {
    const double perUnit = (layout.dataArea.right - layout.dataArea.left) /
                           (layout.xRange.maximum - layout.xRange.minimum);
    std::vector<AxisTick> majors;
    for (const AxisTick& t : layout.xTicks) {
      if (isMajor(t)) majors.push_back(t);
    }
    ASSERT_FALSE(majors.empty()) << what;
    for (size_t i = 1; i < majors.size(); ++i) {
      const double apart = (majors[i].value - majors[i - 1].value) * perUnit;
      EXPECT_GE(apart, (width(majors[i].label, 10) + width(majors[i - 1].label, 10)) / 2)
          << what << ": " << majors[i - 1].label << " and " << majors[i].label;
    }
  }

  static std::vector<std::string> majorLabels(const std::vector<AxisTick>& ticks) {
    std::vector<std::string> labels;
    for (const AxisTick& t : ticks) {
      if (!t.label.empty()) labels.push_back(t.label);
    }
    return labels;
  }

  /// Lays out the chart with the series and checks every quantity. The tick labels given are
  /// those the tick rule yields for the ranges; the choices say which boxes reach outside.
  void expectLayout(const std::vector<SeriesPoint>& points, const std::vector<std::string>& xLabels,
                    const std::vector<std::string>& yLabels, const Choice& horizontal,
                    const Choice& vertical) {
    ASSERT_TRUE(addLineSeries(chart_, "UAT", points));
    const ChartLayout layout = computeLayout(chart_, {0, 0, 288, 288});
    ASSERT_EQ(majorLabels(layout.xTicks), xLabels);
    ASSERT_EQ(majorLabels(layout.yTicks), yLabels);

    // a, d: ascent and descent (negative) at 12 points; a10: ascent at 10 points; sp12, sp10: a
    // space at 12 and 10 points; lw: the widest Y tick label.
    const double a = ascent(12), d = descent(12), a10 = ascent(10);
    const double sp12 = width(" ", 12), sp10 = width(" ", 10);
    double lw = 0;
    for (const std::string& label : yLabels) lw = std::max(lw, width(label, 10));
    EXPECT_EQ(layout.ascent, a);
    EXPECT_EQ(layout.descent, d);
    EXPECT_LT(d, 0);
    EXPECT_EQ(layout.tickAscent, a10);
    EXPECT_EQ(layout.labelSpace, sp12);
    EXPECT_EQ(layout.tickSpace, sp10);
    EXPECT_EQ(layout.widestYTickLabel, lw);

    const double top = 288 - (a - d) - 0;
    const double yColumn = (a - d) + (lw + sp12) + 8 + 0.25 + 5;
    const double xBand = (a - d) + 8 + a10 + 0.25 + 5;
    EXPECT_EQ(layout.top, top);
    EXPECT_EQ(layout.yColumnWidth, yColumn);
    EXPECT_EQ(layout.xBandHeight, xBand);
    EXPECT_EQ(layout.region.left, yColumn);
    EXPECT_EQ(layout.region.bottom, xBand);
    EXPECT_EQ(layout.region.right, 288);
    EXPECT_EQ(layout.region.top, top);

    const Extent x = expectedExtent(yColumn, 288, horizontal);
    const Extent y = expectedExtent(xBand, top, vertical);
    EXPECT_EQ(layout.dataArea.left, x.low);
    EXPECT_EQ(layout.dataArea.right, x.high);
    EXPECT_EQ(layout.dataArea.bottom, y.low);
    EXPECT_EQ(layout.dataArea.top, y.high);
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  Chart chart_;
};

TEST_F(ChartLayoutTest, EmptyChartHasNoInset) {
  expectLayout({}, {"-0.6", "0", "0.6"}, {"-0.6", "0", "0.6"}, {}, {});
}

TEST_F(ChartLayoutTest, OneWindowSitsInTheMiddleWithoutInset) {
  expectLayout({{12, 37}}, {"11.4", "12", "12.6"}, {"36", "36.6", "37.2", "37.8"}, {}, {});
}

TEST_F(ChartLayoutTest, LabelAtTheUpperEndsPullsTheEdgesIn) {
  // Both ranges run from 4 to 6: the label "6" stands at the right and at the top end.
  expectLayout({{5, 5}}, {"4.2", "4.8", "5.4", "6"}, {"4.2", "4.8", "5.4", "6"},
               {0, 0, 1, width("6", 10) / 2}, {0, 0, 1, ascent(10) / 2});
}

TEST_F(ChartLayoutTest, ManyWindowsKeepTheirOuterMarkersInside) {
  // Windows 0 to 3000, counts 120 to 2760 in a scrambled order. The markers of the first
  // window and of the smallest and largest counts reach out by the radius; at the right the
  // label "3000" reaches further.
  std::vector<SeriesPoint> points;
  for (int i = 0; i <= 60; ++i) points.push_back({50.0 * i, 120.0 + 44 * ((i * 37) % 61)});
  expectLayout(points, {"0", "1000", "2000", "3000"}, {"800", "1600", "2400"},
               {0, -2.5, 1, width("3000", 10) / 2}, {0, -2.5, 1, 2.5});
}

TEST_F(ChartLayoutTest, LargeCountsWidenTheYColumn) {
  // Four significant digits would make three of the labels equal.
  expectLayout({{0, 10000}}, {"-0.6", "0", "0.6"}, {"9999", "9999.6", "10000", "10001"}, {}, {});
}

// Outside the data area, or none: the legend stands over no point, and the rings of the last
// window (2.5 points and half a 0.5-point stroke) stay inside the chart.
TEST_F(ChartLayoutTest, ALegendOutsideOrNoneKeepsTheLastRingWhole) {
  std::vector<SeriesPoint> points;
  for (int i = 0; i <= 29; ++i) points.push_back({static_cast<double>(i), 100.0 + (i * 37) % 61});
  ASSERT_TRUE(addLineSeries(chart_, "UAT", points));
  const double sp12 = width(" ", 12);
  struct Case {
    LegendPlacement placement;
    double regionRight;
  };
  for (const Case& c : {Case{LegendPlacement::inside, 288},
                        Case{LegendPlacement::outside, 288 - 20 - sp12 - width("UAT", 12) - sp12},
                        Case{LegendPlacement::none, 287.5}}) {
    chart_.legend.placement = c.placement;
    const ChartLayout layout = computeLayout(chart_, {0, 0, 288, 288});
    EXPECT_DOUBLE_EQ(layout.region.right, c.regionRight);
    EXPECT_EQ(layout.legendRight, 288);
    const double ringReach = layout.dataArea.right + 2.75;
    if (c.placement == LegendPlacement::inside) {
      EXPECT_GT(ringReach, 288);  // as the chart has always been drawn
    } else {
      EXPECT_LT(ringReach, 288);
    }
  }
}

// Windows beyond 2^53, counted from the first: their labels name them in full, and however
// the span falls against the steps, no two labels of the X axis run into each other.
TEST_F(ChartLayoutTest, LabelsOfWindowsBeyond2To53StandApart) {
  const std::vector<SeriesPoint> points = {{0, 1}, {1, 2}};
  ASSERT_TRUE(addLineSeries(chart_, "UAT", points));
  struct Case {
    int64_t origin;
    double span;   ///< of the windows, counted from the first
    double width;  ///< of the chart, in points
  };
  const Case cases[] = {
      {9223372036854775000, 807, 288},          {1736000000000000001, 48999, 288},
      {1767225600000000000, 499999000000, 288}, {-9223372036854775807, 5000, 288},
      {9007199254740993, 1234567, 288},         {1736000000000000001, 48999, 900},
      {9223372036854775000, 807, 96},
  };
  for (const Case& c : cases) {
    chart_.xAxis.origin = c.origin;
    chart_.xAxis.minimum = 0;
    chart_.xAxis.maximum = c.span;
    expectXLabelsApart(computeLayout(chart_, {0, 0, c.width, 288}),
                       std::to_string(c.origin) + " + " + std::to_string(c.span));
  }
}

// Long window numbers below 2^53 (windows of a second on ticks of Unix time), and narrow
// charts: the X labels stand apart too, each naming its tick.
TEST_F(ChartLayoutTest, LongOrCrowdedXLabelsStandApart) {
  const std::vector<SeriesPoint> points = {{0, 1}, {1, 2}};
  ASSERT_TRUE(addLineSeries(chart_, "UAT", points));
  struct Case {
    double minimum, maximum, width;
  };
  const Case cases[] = {
      {1767225600, 1767226199, 288}, {0, 999, 96},      {95, 96, 96}, {7, 12352, 96},
      {100000003, 100000005, 150},   {-500, -500, 120},
  };
  for (const Case& c : cases) {
    chart_.xAxis.minimum = c.minimum;
    chart_.xAxis.maximum = c.maximum;
    const ChartLayout layout = computeLayout(chart_, {0, 0, c.width, 288});
    const std::string what = std::to_string(c.minimum) + " to " + std::to_string(c.maximum);
    expectXLabelsApart(layout, what);
    for (const AxisTick& t : layout.xTicks) {
      if (isMajor(t)) {
        EXPECT_NEAR(std::stod(t.label), t.value,
                    (layout.xRange.maximum - layout.xRange.minimum) / 10)
            << what << ": " << t.label;
      }
    }
  }
}

/// The inset search over whole lists of candidates: the low side judged on `lowSide`, the high
/// side on `highSide`.
Extent insetExtent(double lo, double hi, std::span<const InsetCandidate> lowSide,
                   std::span<const InsetCandidate> highSide) {
  InsetSearch search(lo, hi);
  for (const InsetCandidate& c : lowSide) search.offerLow(c);
  for (const InsetCandidate& c : highSide) search.offerHigh(c);
  return search.extent();
}

TEST(InsetExtent, ChoosesTheBoxesReachingFurthest) {
  struct Case {
    const char* what;
    std::vector<InsetCandidate> low, high;
    Extent expected;
  };
  const Case cases[] = {
      {"nothing reaches out", {{0.5, -2.5, 2.5}}, {{0.5, -2.5, 2.5}, {0.8, -3, 3}}, {0, 100}},
      {"markers at both ends",
       {{0, -2.5, 2.5}, {1, -2.5, 2.5}},
       {{0, -2.5, 2.5}, {1, -2.5, 2.5}},
       {2.5, 97.5}},
      {"a wider label at the top end", {{0, -2.5, 2.5}}, {{1, -2.5, 2.5}, {1, -10, 10}}, {2.5, 90}},
      {"no width, no reach", {{0, 0, 0}}, {{1, 0, 0}}, {0, 100}},
      {"beyond the ends", {{-0.1, -2.5, 2.5}}, {{1.1, -2.5, 2.5}}, {0, 100}},
      {"the box is wider than the extent", {{0.5, -200, 200}}, {{0.5, -200, 200}}, {0, 100}},
  };
  for (const Case& c : cases) {
    const Extent e = insetExtent(0, 100, c.low, c.high);
    EXPECT_NEAR(e.low, c.expected.low, 1e-12) << c.what;
    EXPECT_NEAR(e.high, c.expected.high, 1e-12) << c.what;
  }
}

}  // namespace
