#include "chart/line_series.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "chart/envelope.h"
#include "chart/polyline_clip.h"

namespace {

using Points = std::shared_ptr<const std::vector<SeriesPoint>>;

/// Whether the series, asked for as an envelope, was dense enough to be drawn as one when it
/// was last painted: the line painter decides, the marker painter and both legend samples
/// follow. Shared by the painters of one series; none when no envelope was asked for.
struct EnvelopeDrawing {
  bool drawn = false;
};
using EnvelopeState = std::shared_ptr<EnvelopeDrawing>;

/// The envelope's band: the series colour laid over white at 35%.
Colour bandColour(const Colour& colour) {
  const auto lighter = [](uint8_t c) {
    return static_cast<uint8_t>(std::lround(255 - 0.35 * (255 - c)));
  };
  return {lighter(colour.r), lighter(colour.g), lighter(colour.b), 255};
}

DataRange rangeOf(const std::vector<SeriesPoint>& points) {
  DataRange range;
  for (const SeriesPoint& p : points) {
    range.minX = std::min(range.minX, p.x);
    range.maxX = std::max(range.maxX, p.x);
    range.minY = std::min(range.minY, p.y);
    range.maxY = std::max(range.maxY, p.y);
    if (p.y > 0) range.minPositiveY = std::min(range.minPositiveY, p.y);
  }
  return range;
}

void setSeriesStyle(Canvas& canvas, const SeriesLook& look, double width,
                    std::span<const double> dashPattern) {
  setColour(canvas, look.colour);
  setLineWidth(canvas, width);
  setDashPattern(canvas, {dashPattern.begin(), dashPattern.end()}, 0);
}

void setLineStyle(Canvas& canvas, const SeriesLook& look) {
  setSeriesStyle(canvas, look, kSeriesLineWidth, look.dashPattern);
}

/// The corners of a marker shape drawn as one closed outline, as fractions of the radius.
struct Outline {
  std::array<PathPoint, 4> corners;
  size_t count;
};

// Corners counterclockwise from the top, or from the upper right for the square. The square's
// half side makes its area that of the ring; the triangles' corners lie on the ring's circle.
constexpr double kHalfSide = 0.886226925452758;  // sqrt(pi) / 2
constexpr double kSin60 = 0.866025403784439;
constexpr Outline kSquare{{{{kHalfSide, kHalfSide},
                            {-kHalfSide, kHalfSide},
                            {-kHalfSide, -kHalfSide},
                            {kHalfSide, -kHalfSide}}},
                          4};
constexpr Outline kTriangle{{{{0, 1}, {-kSin60, -0.5}, {kSin60, -0.5}}}, 3};
constexpr Outline kDiamond{{{{0, 1}, {-1, 0}, {0, -1}, {1, 0}}}, 4};
constexpr Outline kInvertedTriangle{{{{0, -1}, {kSin60, 0.5}, {-kSin60, 0.5}}}, 3};

void addOutline(Path& path, double x, double y, const Outline& outline) {
  for (size_t i = 0; i < outline.count; ++i) {
    const PathPoint corner{x + outline.corners[i].x * kMarkerRadius,
                           y + outline.corners[i].y * kMarkerRadius};
    if (i == 0)
      path.moveTo(corner.x, corner.y);
    else
      path.lineTo(corner.x, corner.y);
  }
  path.close();
}

/// A stroke through (x, y), its ends (dx, dy) radii away on either side.
void addStroke(Path& path, double x, double y, double dx, double dy) {
  path.moveTo(x - dx * kMarkerRadius, y - dy * kMarkerRadius);
  path.lineTo(x + dx * kMarkerRadius, y + dy * kMarkerRadius);
}

constexpr double kDiagonal = 0.707106781186548;  // the cross's strokes end on the circle

/// The path of the marker shape centred on (x, y), into `path`.
void buildMarker(Path& path, MarkerShape shape, double x, double y) {
  path.elements.clear();
  switch (shape) {
    case MarkerShape::ring:
      path.moveTo(x + kMarkerRadius, y);
      path.arc(x, y, kMarkerRadius, 0, 2 * std::numbers::pi);
      path.close();
      return;
    case MarkerShape::square:
      return addOutline(path, x, y, kSquare);
    case MarkerShape::triangle:
      return addOutline(path, x, y, kTriangle);
    case MarkerShape::diamond:
      return addOutline(path, x, y, kDiamond);
    case MarkerShape::invertedTriangle:
      return addOutline(path, x, y, kInvertedTriangle);
    case MarkerShape::cross:
      addStroke(path, x, y, kDiagonal, kDiagonal);
      return addStroke(path, x, y, kDiagonal, -kDiagonal);
    case MarkerShape::plus:
      addStroke(path, x, y, 1, 0);
      return addStroke(path, x, y, 0, 1);
    case MarkerShape::asterisk:
      addStroke(path, x, y, 1, 0);
      addStroke(path, x, y, 0, 1);
      addStroke(path, x, y, kDiagonal, kDiagonal);
      return addStroke(path, x, y, kDiagonal, -kDiagonal);
  }
}

/// The series' marker centred on (x, y), unless that lies outside the area widened by the
/// tolerance. `path` is scratch, reused from marker to marker.
void paintMarker(Canvas& canvas, const Rect& area, const SeriesLook& look, double x, double y,
                 Path& path) {
  if (!insideWidened(area, x, y)) return;
  setSeriesStyle(canvas, look, kRingWidth, {});
  buildMarker(path, look.marker, x, y);
  stroke(canvas, path);
}

double middle(double low, double high) { return (high - low) / 2 + low; }

/// Joins the points in series order with straight lines, clipped to the data area.
class LinePainter final : public SeriesPainter {
 public:
  LinePainter(Points points, const SeriesLook& look, EnvelopeState envelope)
      : points_(std::move(points)), look_(look), envelope_(std::move(envelope)) {}

  void paint(Canvas& canvas, const DataMapping& mapping) const override {
    if (envelope_) {
      const std::optional<Envelope> envelope = envelopeOf(*points_, mapping);
      envelope_->drawn = envelope.has_value();
      if (envelope) {
        paintEnvelope(canvas, mapping, *envelope, bandColour(look_.colour), look_.colour);
        return;
      }
    }
    paintLine(canvas, mapping);
  }

  void paintSample(Canvas& canvas, const Rect& thumbnail) const override {
    if (envelope_ && envelope_->drawn) {
      paintEnvelopeSample(canvas, thumbnail, bandColour(look_.colour), look_.colour);
      return;
    }
    const double y = middle(thumbnail.bottom, thumbnail.top);
    setLineStyle(canvas, look_);
    Path path;
    path.moveTo(thumbnail.left, y);
    path.lineTo(thumbnail.right, y);
    stroke(canvas, path);
  }

  std::optional<DataRange> dataRange() const override { return rangeOf(*points_); }

 private:
  void paintLine(Canvas& canvas, const DataMapping& mapping) const {
    const std::vector<SeriesPoint>& points = *points_;
    const auto at = [&](size_t i) -> PathPoint {
      return {mapX(mapping, points[i].x), mapY(mapping, points[i].y)};
    };
    // The usual case, every point inside the area: clipping keeps the line whole, so it is
    // stroked straight from the points, with no copy of them.
    bool inside = points.size() >= 2;
    for (size_t i = 0; inside && i < points.size(); ++i) {
      const PathPoint p = at(i);
      inside = insideWidened(mapping.area, p.x, p.y);
    }
    if (inside) {
      setLineStyle(canvas, look_);
      strokePolyline(canvas, points.size(), at);
      return;
    }
    // A point without a place (a count of 0 on a logarithmic axis) breaks the line there.
    Polyline line;
    line.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const PathPoint p = at(i);
      line.push_back({p.x, p.y});
    }
    const std::vector<Polyline> pieces = clipPolyline(line, mapping.area);
    if (pieces.empty()) return;
    setLineStyle(canvas, look_);
    for (const Polyline& piece : pieces) {
      strokePolyline(canvas, piece.size(), [&piece](size_t i) -> PathPoint {
        return {piece[i].x, piece[i].y};
      });
    }
  }

  Points points_;
  SeriesLook look_;
  EnvelopeState envelope_;
};

/// A marker on every point, unless the series was drawn as an envelope.
class PointMarkerPainter final : public SeriesPainter {
 public:
  PointMarkerPainter(Points points, const SeriesLook& look, EnvelopeState envelope)
      : points_(std::move(points)), look_(look), envelope_(std::move(envelope)) {}

  void paint(Canvas& canvas, const DataMapping& mapping) const override {
    if (envelope_ && envelope_->drawn) return;
    Path path;
    for (const SeriesPoint& p : *points_) {
      paintMarker(canvas, mapping.area, look_, mapX(mapping, p.x), mapY(mapping, p.y), path);
    }
  }

  void paintSample(Canvas& canvas, const Rect& thumbnail) const override {
    if (envelope_ && envelope_->drawn) return;
    Path path;
    paintMarker(canvas, thumbnail, look_, middle(thumbnail.left, thumbnail.right),
                middle(thumbnail.bottom, thumbnail.top), path);
  }

  std::optional<DataRange> dataRange() const override { return rangeOf(*points_); }

  /// The box covers the radius; the outer half of the marker's stroke reaches a little beyond.
  void visitMarkerBoxes(const AxisRange& x, const AxisRange& y,
                        const MarkerBoxVisitor& visit) const override {
    for (const SeriesPoint& p : *points_) {
      visit({relativePosition(x, p.x), relativePosition(y, p.y), -kMarkerRadius, -kMarkerRadius,
             kMarkerRadius, kMarkerRadius});
    }
  }

 private:
  Points points_;
  SeriesLook look_;
  EnvelopeState envelope_;
};

Status checkValue(double v) {
  if (std::isnan(v)) return Error{"NaN data point"};
  if (std::isinf(v)) return Error{"Infinite data point"};
  return success();
}

}  // namespace

Status addLineSeries(Chart& chart, std::string name, std::vector<SeriesPoint> points,
                     LineSeriesStyle style) {
  for (const SeriesPoint& p : points) {
    for (const double v : {p.x, p.y}) {
      Status checked = checkValue(v);
      if (!checked) return checked;
    }
  }
  const auto copy = std::make_shared<const std::vector<SeriesPoint>>(std::move(points));
  const EnvelopeState envelope = style.envelope ? std::make_shared<EnvelopeDrawing>() : nullptr;
  const auto line = std::make_shared<const LinePainter>(copy, style.look, envelope);
  PainterList painters{line};
  if (style.markers)
    painters.push_back(std::make_shared<const PointMarkerPainter>(copy, style.look, envelope));
  addSeries(chart, painters);
  if (!name.empty()) addLegendRow(chart, std::move(name), painters);
  return success();
}
