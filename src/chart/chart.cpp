/*
 * Builds a chart whose six text faces are already open, then lets callers append series, which
 * widen the axis ranges, and legend rows, which leave the ranges alone.
 */
#include "chart/chart.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr const char* kChartFont = "Times-Roman";
constexpr double kLabelSize = 12;
constexpr double kTickSize = 10;

}  // namespace

Result<Chart> newChart() {
  Chart chart;
  struct Slot {
    FontFace* face;
    double size;
  };
  // The slots point into the local chart, so they are good only until it is returned.
  const Slot slots[] = {
      {&chart.titleFace, kLabelSize},          {&chart.xAxis.labelFace, kLabelSize},
      {&chart.xAxis.tickLabelFace, kTickSize}, {&chart.yAxis.labelFace, kLabelSize},
      {&chart.yAxis.tickLabelFace, kTickSize}, {&chart.legend.face, kLabelSize}};
  // Only the first face reads the font file; the others share the loaded font.
  for (const Slot& slot : slots) {
    Result<FontFace> face = openFontFace(kChartFont, slot.size);
    if (!face) return face.error();
    *slot.face = std::move(*face);
  }
  return chart;
}

void addSeries(Chart& chart, const PainterList& painters) {
  for (const std::shared_ptr<const SeriesPainter>& painter : painters) {
    // A painter without a range is still appended below. Ranges start inverted, from plus to minus
    // infinity, so the first one reported replaces both ends: X from 3 to 6, then 1 to 4, gives 1
    // to 6.
    if (const std::optional<DataRange> range = painter->dataRange()) {
      chart.xAxis.minimum = std::min(chart.xAxis.minimum, range->minX);
      chart.xAxis.maximum = std::max(chart.xAxis.maximum, range->maxX);
      chart.yAxis.minimum = std::min(chart.yAxis.minimum, range->minY);
      chart.yAxis.maximum = std::max(chart.yAxis.maximum, range->maxY);
      chart.yAxis.smallestPositive = std::min(chart.yAxis.smallestPositive, range->minPositiveY);
    }
    chart.series.push_back(painter);
  }
}

void addLegendRow(Chart& chart, std::string text, PainterList thumbnails) {
  chart.legend.rows.push_back({std::move(text), std::move(thumbnails)});
}
