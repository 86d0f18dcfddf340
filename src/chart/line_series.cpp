/*
 * Checks a series of points and turns it into painters for a chart, one stroking the joined line
 * and the other a ring on each point. Both painters share one constant vector of points. When
 * painting, they map each point to a canvas position; the line is then stroked whole or clipped
 * into pieces, while a ring is kept or skipped by its centre. The style is set again before
 * stroking, so no painter relies on what another left on the canvas.
 */
#include "chart/line_series.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "chart/polyline_clip.h"

namespace {

using Points = std::shared_ptr<const std::vector<SeriesPoint>>;

// Without points the loop does not run and the range keeps its infinities, which change nothing
// when merged with another range by min and max.
DataRange rangeOf(const std::vector<SeriesPoint>& points) {
  DataRange range;
  for (const SeriesPoint& p : points) {
    range.minX = std::min(range.minX, p.x);
    range.maxX = std::max(range.maxX, p.x);
    range.minY = std::min(range.minY, p.y);
    range.maxY = std::max(range.maxY, p.y);
  }
  return range;
}

void setSeriesStyle(Canvas& canvas, double width) {
  setColour(canvas, kSeriesColour);
  setLineWidth(canvas, width);
  setDashPattern(canvas, {}, 0);
}

/// A ring centred on (x, y), unless that lies outside the area widened by the tolerance.
/// `path` is scratch, reused from ring to ring.
void paintRing(Canvas& canvas, const Rect& area, double x, double y, Path& path) {
  // Only the centre is tested. A ring centred on the edge is therefore stroked as a full circle,
  // reaching past the area by its radius.
  if (!insideWidened(area, x, y)) return;
  setSeriesStyle(canvas, kRingWidth);
  path.elements.clear();
  // Starts at angle 0, where the arc begins, so no extra line leads into the ring. This matters
  // because the path is reused.
  path.moveTo(x + kMarkerRadius, y);
  path.arc(x, y, kMarkerRadius, 0, 2 * std::numbers::pi);
  path.close();
  stroke(canvas, path);
}

double middle(double low, double high) { return (high - low) / 2 + low; }

/// Joins the points in series order with straight lines, clipped to the data area.
class LinePainter final : public SeriesPainter {
 public:
  explicit LinePainter(Points points) : points_(std::move(points)) {}

  void paint(Canvas& canvas, const DataMapping& mapping) const override {
    const std::vector<SeriesPoint>& points = *points_;
    // Maps a point each time it is asked for, so strokePolyline can fetch points by index without
    // a mapped list.
    const auto at = [&](size_t i) -> PathPoint {
      return {mapX(mapping, points[i].x), mapY(mapping, points[i].y)};
    };
    // The usual case, every point inside the area: clipping keeps the line whole, so it is
    // stroked straight from the points, with no copy of them.
    bool inside = points.size() >= 2;
    // Stops at the first point outside, since one is enough to need clipping.
    for (size_t i = 0; inside && i < points.size(); ++i) {
      const PathPoint p = at(i);
      inside = insideWidened(mapping.area, p.x, p.y);
    }
    if (inside) {
      setSeriesStyle(canvas, kSeriesLineWidth);
      strokePolyline(canvas, points.size(), at);
      return;
    }
    // Series of fewer than two points also come here; clipPolyline gives no pieces for them, so
    // nothing is stroked.
    Polyline line;
    line.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const PathPoint p = at(i);
      line.push_back({p.x, p.y});
    }
    const std::vector<Polyline> pieces = clipPolyline(line, mapping.area);
    if (pieces.empty()) return;
    setSeriesStyle(canvas, kSeriesLineWidth);
    for (const Polyline& piece : pieces) {
      strokePolyline(canvas, piece.size(), [&piece](size_t i) -> PathPoint {
        return {piece[i].x, piece[i].y};
      });
    }
  }

  void paintSample(Canvas& canvas, const Rect& thumbnail) const override {
    const double y = middle(thumbnail.bottom, thumbnail.top);
    setSeriesStyle(canvas, kSeriesLineWidth);
    Path path;
    path.moveTo(thumbnail.left, y);
    path.lineTo(thumbnail.right, y);
    stroke(canvas, path);
  }

  std::optional<DataRange> dataRange() const override { return rangeOf(*points_); }

 private:
  Points points_;
};

/// A ring on every point.
class PointMarkerPainter final : public SeriesPainter {
 public:
  explicit PointMarkerPainter(Points points) : points_(std::move(points)) {}

  void paint(Canvas& canvas, const DataMapping& mapping) const override {
    Path path;
    for (const SeriesPoint& p : *points_) {
      paintRing(canvas, mapping.area, mapX(mapping, p.x), mapY(mapping, p.y), path);
    }
  }

  void paintSample(Canvas& canvas, const Rect& thumbnail) const override {
    Path path;
    paintRing(canvas, thumbnail, middle(thumbnail.left, thumbnail.right),
              middle(thumbnail.bottom, thumbnail.top), path);
  }

  std::optional<DataRange> dataRange() const override { return rangeOf(*points_); }

  /// The box covers the radius; the outer half of the ring's stroke reaches a little beyond.
  void visitMarkerBoxes(const AxisRange& x, const AxisRange& y,
                        const MarkerBoxVisitor& visit) const override {
    // Points outside the ranges are visited too, with positions below 0 or above 1. For an X range
    // of 3 to 6, a point at 4 gives (4 - 3) / (6 - 3) = 1/3. The width of each range is a divisor,
    // so it must not be zero.
    for (const SeriesPoint& p : *points_) {
      visit({(p.x - x.minimum) / (x.maximum - x.minimum),
             (p.y - y.minimum) / (y.maximum - y.minimum), -kMarkerRadius, -kMarkerRadius,
             kMarkerRadius, kMarkerRadius});
    }
  }

 private:
  Points points_;
};

Status checkValue(double v) {
  if (std::isnan(v)) return Error{"NaN data point"};
  if (std::isinf(v)) return Error{"Infinite data point"};
  return success();
}

}  // namespace

Status addLineSeries(Chart& chart, std::string name, std::vector<SeriesPoint> points,
                     LineSeriesStyle style) {
  // Every value is checked before the chart is first touched; adding painters inside this loop
  // would leave a partly changed chart on failure.
  for (const SeriesPoint& p : points) {
    for (const double v : {p.x, p.y}) {
      Status checked = checkValue(v);
      if (!checked) return checked;
    }
  }
  // Moves the points into shared storage, which lives until the last painter holding it is gone.
  const auto copy = std::make_shared<const std::vector<SeriesPoint>>(std::move(points));
  const auto line = std::make_shared<const LinePainter>(copy);
  PainterList painters{line};
  if (style.markers) painters.push_back(std::make_shared<const PointMarkerPainter>(copy));
  // The legend row gets the same painter objects as the series, so its sample shows a ring only
  // when the series has markers.
  addSeries(chart, painters);
  if (!name.empty()) addLegendRow(chart, std::move(name), painters);
  return success();
}
