#include "chart/chart.h"

#include <algorithm>
#include <utility>

#include "chart/fonts/chart_faces.h"

Result<Chart> newChart() {
  Result<ChartFaces> faces = openChartFaces();
  if (!faces) return faces.error();
  Chart chart;
  chart.titleFace = std::move(faces->title);
  chart.xAxis.labelFace = std::move(faces->xLabel);
  chart.xAxis.tickLabelFace = std::move(faces->xTicks);
  chart.yAxis.labelFace = std::move(faces->yLabel);
  chart.yAxis.tickLabelFace = std::move(faces->yTicks);
  chart.legend.face = std::move(faces->legend);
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
