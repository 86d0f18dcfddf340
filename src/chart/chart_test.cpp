/*
 * Opens a run chart and checks that its title, axis label, tick label and legend faces have the
 * expected sizes and share one loaded font, and that the chart starts without series or legend
 * rows.
 */
#include "chart/chart.h"

#include <gtest/gtest.h>

#include "chart/test_chart.h"

namespace {

TEST(NewChart, SixFacesOfTheChartFontShareOneLoadedFont) {
  Result<Chart> chart = newRunChart();
  ASSERT_TRUE(chart) << chart.error().text;
  const struct {
    const char* role;
    const FontFace& face;
    double size;
  } faces[] = {{"title", chart->titleFace, 12},
               {"X label", chart->xAxis.labelFace, 12},
               {"X tick labels", chart->xAxis.tickLabelFace, 10},
               {"Y label", chart->yAxis.labelFace, 12},
               {"Y tick labels", chart->yAxis.tickLabelFace, 10},
               {"legend", chart->legend.face, 12}};
  for (const auto& f : faces) {
    SCOPED_TRACE(f.role);
    EXPECT_EQ(f.face.name, "Times-Roman");
    EXPECT_EQ(f.face.size, f.size);
    ASSERT_NE(f.face.font, nullptr);
    // Compares pointers, so a second load of the same file would fail here.
    EXPECT_EQ(f.face.font, chart->titleFace.font);
  }
  EXPECT_TRUE(chart->series.empty());
  EXPECT_TRUE(chart->legend.rows.empty());
}

}  // namespace
