#include "chart/chart_drawing.h"

#include <algorithm>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>

#include "chart/canvas/image_file.h"
#include "chart/canvas/output_file.h"
#include "chart/canvas/raster_canvas.h"
#include "chart/chart_layout.h"
#include "chart/fonts/text_metrics.h"
#include "chart/polyline_clip.h"

namespace {

void applyLineStyle(Canvas& canvas, const LineStyle& style) {
  setColour(canvas, style.colour);
  setLineWidth(canvas, style.width);
  setDashPattern(canvas, style.dashPattern, style.dashOffset);
}

void strokeLine(Canvas& canvas, double x0, double y0, double x1, double y1) {
  Path path;
  path.moveTo(x0, y0);
  path.lineTo(x1, y1);
  stroke(canvas, path);
}

double tickStart(const ChartAxis& axis, const AxisTick& tick) {
  return isMajor(tick) ? 0 : axis.tickLength / 2;
}

void paintBackground(const Chart& chart, Canvas& canvas, const Rect& area) {
  if (!chart.background) return;
  Path path;
  path.moveTo(area.left, area.bottom);
  path.lineTo(area.right, area.bottom);
  path.lineTo(area.right, area.top);
  path.lineTo(area.left, area.top);
  path.close();
  setColour(canvas, *chart.background);
  fill(canvas, path);
}

/// The X axis hangs from the data area down to the bottom edge: label, tick labels, tick
/// marks, axis line.
Status paintXAxis(const Chart& chart, const ChartLayout& layout, Canvas& canvas, const Rect& area) {
  const ChartAxis& axis = chart.xAxis;
  const Rect& data = layout.dataArea;
  const FaceMetrics label = faceMetrics(axis.labelFace);
  if (!axis.label.empty()) {
    Status placed = placeText(canvas, axis.labelFace, axis.labelColour, axis.label,
                              (data.left + data.right) / 2, area.bottom - label.descent, -0.5, 0);
    if (!placed) return placed;
  }
  const DataMapping mapping{data, layout.xRange, layout.yRange};
  const double tickLabelBottom = area.bottom + (label.ascent - label.descent);
  for (const AxisTick& tick : layout.xTicks) {
    const double xt = mapX(mapping, tick.value);
    if (!isMajor(tick) || !withinExtent(xt, data.left, data.right)) continue;
    Status placed = placeText(canvas, axis.tickLabelFace, axis.tickLabelColour, tick.label, xt,
                              tickLabelBottom, -0.5, 0);
    if (!placed) return placed;
  }
  const double tickMarkBottom = tickLabelBottom + faceMetrics(axis.tickLabelFace).ascent;
  const double axisLine = tickMarkBottom + axis.tickLength;
  applyLineStyle(canvas, axis.tickStyle);
  for (const AxisTick& tick : layout.xTicks) {
    const double xt = mapX(mapping, tick.value);
    if (!withinExtent(xt, data.left, data.right)) continue;
    strokeLine(canvas, xt, tickMarkBottom + tickStart(axis, tick), xt, axisLine);
  }
  applyLineStyle(canvas, axis.lineStyle);
  strokeLine(canvas, data.left, axisLine, data.right, axisLine);
  return success();
}

/// The label reads from bottom to top: it is placed in coordinates turned a quarter turn.
Status paintYLabel(const ChartAxis& axis, const Rect& data, Canvas& canvas, const Rect& area) {
  if (axis.label.empty()) return success();
  push(canvas);
  rotate(canvas, std::numbers::pi / 2);
  Status placed =
      placeText(canvas, axis.labelFace, axis.labelColour, axis.label, (data.bottom + data.top) / 2,
                -(area.left + faceMetrics(axis.labelFace).ascent), -0.5, 0);
  pop(canvas);
  return placed;
}

/// The Y axis stands from the left edge to the data area: label, tick labels, tick marks, axis
/// line.
Status paintYAxis(const Chart& chart, const ChartLayout& layout, Canvas& canvas, const Rect& area) {
  const ChartAxis& axis = chart.yAxis;
  const Rect& data = layout.dataArea;
  Status labelled = paintYLabel(axis, data, canvas, area);
  if (!labelled) return labelled;

  const FaceMetrics label = faceMetrics(axis.labelFace);
  const DataMapping mapping{data, layout.xRange, layout.yRange};
  const double tickLabelStart = area.left + (label.ascent - label.descent);
  const double tickLabelEnd = tickLabelStart + layout.widestYTickLabel;
  bool anyLabel = false;
  for (const AxisTick& tick : layout.yTicks) {
    const double yt = mapY(mapping, tick.value);
    if (!isMajor(tick) || !withinExtent(yt, data.bottom, data.top)) continue;
    Status placed = placeText(canvas, axis.tickLabelFace, axis.tickLabelColour, tick.label,
                              tickLabelEnd, yt, -1, -0.5);
    if (!placed) return placed;
    anyLabel = true;
  }
  const double tickMarkStart = anyLabel ? tickLabelEnd + layout.tickSpace : tickLabelEnd;
  const double axisLine = tickMarkStart + axis.tickLength;
  applyLineStyle(canvas, axis.tickStyle);
  for (const AxisTick& tick : layout.yTicks) {
    const double yt = mapY(mapping, tick.value);
    if (!withinExtent(yt, data.bottom, data.top)) continue;
    strokeLine(canvas, tickMarkStart + tickStart(axis, tick), yt, axisLine, yt);
  }
  applyLineStyle(canvas, axis.lineStyle);
  strokeLine(canvas, axisLine, data.bottom, axisLine, data.top);
  return success();
}

/// Rows stack upward from the bottom of the data region, thumbnails at the chart's right edge
/// and texts ending a space before them.
Status paintLegend(const Chart& chart, const ChartLayout& layout, Canvas& canvas) {
  const Legend& legend = chart.legend;
  double rowHeight = 0;
  for (const LegendRow& row : legend.rows) {
    rowHeight = std::max(rowHeight, blockHeight(legend.face, row.text));
  }
  if (legend.placement == LegendPlacement::none) return success();
  const double thumbnailLeft = layout.legendRight - legend.thumbnailWidth + legend.horizontalOffset;
  const double textEnd = layout.legendRight - legend.thumbnailWidth - textWidth(legend.face, " ") +
                         legend.horizontalOffset;
  double y = layout.region.bottom +
             (rowHeight + legend.rowGap) * (static_cast<double>(legend.rows.size()) - 1) +
             legend.verticalOffset;
  for (const LegendRow& row : legend.rows) {
    const Rect thumbnail{thumbnailLeft, y, thumbnailLeft + legend.thumbnailWidth, y + rowHeight};
    for (const auto& painter : row.thumbnails) painter->paintSample(canvas, thumbnail);
    Status placed = placeText(canvas, legend.face, kBlack, row.text, textEnd,
                              y + (rowHeight - blockHeight(legend.face, row.text)) / 2, -1, 0);
    if (!placed) return placed;
    y -= rowHeight + legend.rowGap;
  }
  return success();
}

}  // namespace

Status placeText(Canvas& canvas, const FontFace& face, Colour colour, std::string_view text,
                 double x, double y, double h, double v) {
  const double ascent = faceMetrics(face).ascent;
  setColour(canvas, colour);
  return drawText(canvas, face, x + h * textWidth(face, text), y + v * ascent - ascent + face.size,
                  text);
}

Status drawChart(const Chart& chart, Canvas& canvas, const Rect& area) {
  paintBackground(chart, canvas, area);
  if (!chart.title.empty()) {
    Status placed = placeText(canvas, chart.titleFace, chart.titleColour, chart.title,
                              (area.left + area.right) / 2, area.top, -0.5, -1);
    if (!placed) return placed;
  }

  // The layout carries the adjusted ranges: the chart keeps its data ranges as they were.
  const ChartLayout layout = computeLayout(chart, area);

  Status painted = paintXAxis(chart, layout, canvas, area);
  if (!painted) return painted;
  painted = paintYAxis(chart, layout, canvas, area);
  if (!painted) return painted;

  // Data too large to tell its values apart cannot be mapped: the series is left out rather
  // than painted at positions that are not numbers.
  if (isUsableRange(layout.xRange) && isUsableRange(layout.yRange)) {
    const DataMapping mapping{layout.dataArea, layout.xRange, layout.yRange};
    for (const auto& painter : chart.series) painter->paint(canvas, mapping);
  }
  return paintLegend(chart, layout, canvas);
}

namespace {

/// The chart drawn on a canvas of its own, whose scan-conversion scratch is gone by the time
/// the pixels are encoded: the run's peak memory holds one or the other, not both.
Result<Image> drawChartImage(const Chart& chart, double width, double height,
                             LineSink glyphFailureLog) {
  Result<RasterCanvas> canvas = createRasterCanvas(width, height);
  if (!canvas) return canvas.error();
  canvas->glyphFailureLog = std::move(glyphFailureLog);
  if (Status drawn = drawChart(chart, *canvas, Rect{0, 0, width, height}); !drawn)
    return drawn.error();
  return canvas->takeImage();
}

}  // namespace

Status saveChart(const Chart& chart, double width, double height, const std::string& fileName,
                 LineSink glyphFailureLog) {
  // From here on `file` closes itself on every way out.
  Result<OutputFile> file = createImageFile(fileName);
  if (!file) return file.error();
  // createImageFile judged the name: it is one of a format.
  const ImageFormat format = imageFormatOfName(fileName).value_or(ImageFormat::png);
  if (format != ImageFormat::png) {
    Result<CanvasSize> size = canvasSize(width, height);
    if (!size) return size.error();
    return writeVectorFile(*file, format, *size, [&](Canvas& canvas) {
      canvas.glyphFailureLog = std::move(glyphFailureLog);
      return drawChart(chart, canvas, Rect{0, 0, width, height});
    });
  }
  Result<Image> image = drawChartImage(chart, width, height, std::move(glyphFailureLog));
  if (!image) return image.error();
  return writeImageFile(*file, *image);
}
