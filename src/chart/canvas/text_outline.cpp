// Implementation notes: every outline point, advance and kerning value is scaled to 1/64
// pixel and rounded there, halves away from zero, so a glyph's on- and off-curve points lie
// on the 1/64 grid. The points made from them (implied on-curve points between two off-curve
// points, and the midpoints of curve halving) are kept exact; they meet the grid only when the
// polygons are scan converted.

#include "chart/canvas/text_outline.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include "chart/fonts/glyph_outline.h"
#include "chart/fonts/utf8.h"

namespace {

constexpr double kFlatnessSquared = 0.5;  // a chord may pass √½ pixel from its control point
// Each halving quarters the control point's distance, so this is reached only by outlines
// billions of pixels across; it bounds the work there.
constexpr int kMaxHalvings = 16;
// The points that halving may add to one glyph, about as many as one curve halved to the
// limit. A small font whose composites scale a glyph of many curves up enormously would
// otherwise make each curve 65536 chords, gigabytes for one line of text; real glyphs add a
// few points.
constexpr size_t kMaxHalvingPointsPerGlyph = size_t{1} << 16;

struct Scale {
  double perEm;  ///< 1/64 pixel per em
  double unitsPerEm;

  /// Font units to pixels, through the 1/64-pixel grid.
  double pixels(double units) const { return std::round(units * perEm / unitsPerEm) / 64; }
};

struct ContourPoint {
  PixelPoint at;
  bool onCurve;
};

PixelPoint midpoint(PixelPoint a, PixelPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

double distanceSquaredToSegment(PixelPoint p, PixelPoint a, PixelPoint b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double lengthSquared = dx * dx + dy * dy;
  double t = 0;
  if (lengthSquared > 0) {
    t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0);
  }
  double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

/// Appends the chords of a quadratic curve, its end point last, halving it until each piece's
/// control point lies close enough to the piece's chord. Each halving takes one point of the
/// glyph's `budget`.
void appendCurve(Polygon& polygon, PixelPoint from, PixelPoint control, PixelPoint to,
                 size_t& budget, int halvings = 0) {
  // Written so that a distance that is not a number (from a scale that is not finite) counts
  // as flat.
  if (halvings == kMaxHalvings || budget == 0 ||
      !(distanceSquaredToSegment(control, from, to) > kFlatnessSquared)) {
    polygon.push_back(to);
    return;
  }
  --budget;
  PixelPoint first = midpoint(from, control), second = midpoint(control, to);
  PixelPoint middle = midpoint(first, second);
  appendCurve(polygon, from, first, middle, budget, halvings + 1);
  appendCurve(polygon, middle, second, to, budget, halvings + 1);
}

/// One contour as a closed polygon. It starts at the first point when that is on the curve,
/// else at the last when that is, else midway between the two.
Polygon contourPolygon(std::span<const ContourPoint> points, size_t& budget) {
  if (points.empty()) return {};
  PixelPoint start;
  std::span<const ContourPoint> rest = points;
  if (points.front().onCurve) {
    start = points.front().at;
    rest = points.subspan(1);
  } else if (points.back().onCurve) {
    start = points.back().at;
    rest = points.first(points.size() - 1);
  } else {
    start = midpoint(points.front().at, points.back().at);
  }

  Polygon polygon{start};
  PixelPoint current = start;
  std::optional<PixelPoint> control;
  for (const ContourPoint& p : rest) {
    if (p.onCurve) {
      if (control) {
        appendCurve(polygon, current, *control, p.at, budget);
      } else {
        polygon.push_back(p.at);
      }
      current = p.at;
      control.reset();
    } else {
      if (control) {
        PixelPoint implied = midpoint(*control, p.at);
        appendCurve(polygon, current, *control, implied, budget);
        current = implied;
      }
      control = p.at;
    }
  }
  if (control) {
    appendCurve(polygon, current, *control, start, budget);
    polygon.pop_back();  // the start again: the polygon closes by itself
  }
  return polygon;
}

void appendGlyph(std::vector<Polygon>& contours, const GlyphOutline& outline, double pen,
                 const Scale& scale) {
  std::vector<ContourPoint> points;
  points.reserve(outline.points.size());
  for (const OutlinePoint& p : outline.points) {
    points.push_back({{pen + scale.pixels(p.x), scale.pixels(p.y)}, p.onCurve});
  }
  size_t budget = kMaxHalvingPointsPerGlyph;
  uint32_t begin = 0;
  for (uint32_t end : outline.contourEnds) {
    Polygon polygon = contourPolygon(std::span(points).subspan(begin, end - begin), budget);
    if (!polygon.empty()) contours.push_back(std::move(polygon));
    begin = end;
  }
}

}  // namespace

TextOutline textOutline(const TrueTypeFont& font, double size, std::string_view text) {
  const Scale scale{std::trunc(size * 96 * 64 / 72), double(font.unitsPerEm)};
  TextOutline result;
  double pen = 0;
  std::optional<uint16_t> previous;
  for (char32_t character : decodeUtf8(text)) {
    uint16_t glyph = glyphIndex(font, character);
    if (previous) pen += scale.pixels(kerning(font, *previous, glyph));
    Result<GlyphOutline> outline = loadGlyphOutline(font, glyph);
    if (!outline) {
      result.glyphFailure = outline.error();
      break;
    }
    appendGlyph(result.contours, *outline, pen, scale);
    pen += scale.pixels(advanceWidth(font, glyph));
    previous = glyph;
  }
  return result;
}
