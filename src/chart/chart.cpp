#include "chart/chart.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kFontName = "Times-Roman";
constexpr double kTextSize = 12;
constexpr double kTickLabelSize = 10;

}  // namespace

Result<Chart> newChart() {
  Chart chart;
  FontFace* const faces[] = {&chart.titleFace,           &chart.xAxis.labelFace,
                             &chart.xAxis.tickLabelFace, &chart.yAxis.labelFace,
                             &chart.yAxis.tickLabelFace, &chart.legend.face};
  const double sizes[] = {kTextSize, kTextSize,      kTickLabelSize,
                          kTextSize, kTickLabelSize, kTextSize};
  for (size_t i = 0; i < std::size(faces); ++i) {
    Result<FontFace> face = openFontFace(kFontName, sizes[i]);
    if (!face) return face.error();
    *faces[i] = std::move(face).value();
  }
  return chart;
}

void addSeries(Chart& chart, const PainterList& painters) {
  for (const std::shared_ptr<const SeriesPainter>& painter : painters) {
    if (const std::optional<DataRange> range = painter->dataRange()) {
      chart.xAxis.minimum = std::min(chart.xAxis.minimum, range->minX);
      chart.xAxis.maximum = std::max(chart.xAxis.maximum, range->maxX);
      chart.yAxis.minimum = std::min(chart.yAxis.minimum, range->minY);
      chart.yAxis.maximum = std::max(chart.yAxis.maximum, range->maxY);
    }
    chart.series.push_back(painter);
  }
}

void addLegendRow(Chart& chart, std::string text, PainterList thumbnails) {
  chart.legend.rows.push_back({std::move(text), std::move(thumbnails)});
}
