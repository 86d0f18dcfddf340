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

Scale scaleOf(const TrueTypeFont& font, double size) {
  return {std::trunc(size * 96 * 64 / 72), double(font.unitsPerEm)};
}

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

/// One contour as a closed polygon of the chords of its curves.
Polygon contourPolygon(std::span<const ContourPoint> points, size_t& budget) {
  Polygon polygon;
  PixelPoint current;
  const bool curvedBack = walkContour(
      points,
      [&](PixelPoint start) {
        polygon.push_back(start);
        current = start;
      },
      [&](PixelPoint to) {
        polygon.push_back(to);
        current = to;
      },
      [&](PixelPoint control, PixelPoint to) {
        appendCurve(polygon, current, control, to, budget);
        current = to;
      });
  if (curvedBack) polygon.pop_back();  // the start again: the polygon closes by itself
  return polygon;
}

}  // namespace

std::vector<ContourPoint> glyphPoints(const TrueTypeFont& font, double size,
                                      const GlyphOutline& outline, double pen) {
  const Scale scale = scaleOf(font, size);
  std::vector<ContourPoint> points;
  points.reserve(outline.points.size());
  for (const OutlinePoint& p : outline.points) {
    points.push_back({{pen + scale.pixels(p.x), scale.pixels(p.y)}, p.onCurve});
  }
  return points;
}

std::optional<Error> layOutText(
    const TrueTypeFont& font, double size, std::string_view text,
    const std::function<void(uint16_t glyph, const GlyphOutline& outline, double pen)>& visit) {
  const Scale scale = scaleOf(font, size);
  double pen = 0;
  std::optional<uint16_t> previous;
  for (char32_t character : decodeUtf8(text)) {
    uint16_t glyph = glyphIndex(font, character);
    if (previous) pen += scale.pixels(kerning(font, *previous, glyph));
    Result<GlyphOutline> outline = loadGlyphOutline(font, glyph);
    if (!outline) return outline.error();
    visit(glyph, *outline, pen);
    pen += scale.pixels(advanceWidth(font, glyph));
    previous = glyph;
  }
  return std::nullopt;
}

TextOutline textOutline(const TrueTypeFont& font, double size, std::string_view text) {
  TextOutline result;
  result.glyphFailure =
      layOutText(font, size, text, [&](uint16_t, const GlyphOutline& outline, double pen) {
        const std::vector<ContourPoint> points = glyphPoints(font, size, outline, pen);
        size_t budget = kMaxHalvingPointsPerGlyph;
        uint32_t begin = 0;
        for (uint32_t end : outline.contourEnds) {
          Polygon polygon = contourPolygon(std::span(points).subspan(begin, end - begin), budget);
          if (!polygon.empty()) result.contours.push_back(std::move(polygon));
          begin = end;
        }
      });
  return result;
}
