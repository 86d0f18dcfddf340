/*
 * Makes the titled and labelled chart used by tests, with the font search list set once per
 * process, before the first chart is created.
 */
#include "chart/test_chart.h"

#include <cstdlib>

#include "chart/fonts/font_search.h"

std::filesystem::path buildFontDirectory() {
  const char* build = std::getenv("PPM_BUILD_DIR");
  // Without PPM_BUILD_DIR this is "./fonts", relative to the working directory.
  return std::filesystem::path(build == nullptr ? "." : build) / "fonts";
}

Result<Chart> newRunChart() {
  static const bool searchListSet = [] {
    setFontSearchList({buildFontDirectory().string()});
    return true;
  }();
  (void)searchListSet;
  Result<Chart> chart = newChart();
  if (chart) {
    chart->title = "Vandrel PPM vs. Time";
    chart->xAxis.label = "1 min intervals";
    chart->yAxis.label = "PPM";
  }
  return chart;
}
