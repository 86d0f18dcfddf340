#pragma once
// The outline of one line of text, ready for filling: glyph contours scaled to pixels,
// rounded to the 1/64-pixel grid, kerned and advanced, curves flattened into chords.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "chart/canvas/pixel_geometry.h"
#include "chart/fonts/glyph_outline.h"
#include "chart/fonts/truetype_font.h"
#include "error.h"

struct TextOutline {
  /// Text-space pixels: x along the baseline from the text's origin, y toward the ascent
  /// (y up, unlike PixelPoint's image coordinates; the canvas maps them).
  std::vector<Polygon> contours;
  /// Set when a glyph could not be loaded: the contours hold the glyphs before it only.
  std::optional<Error> glyphFailure;
};

/// Lays out the text at `size` points on the 96-dpi canvas.
TextOutline textOutline(const TrueTypeFont& font, double size, std::string_view text);

/// One point of a glyph's contour in text-space pixels, on the 1/64-pixel grid.
struct ContourPoint {
  PixelPoint at;
  bool onCurve = false;
};

/// A glyph's points scaled to text-space pixels at `size` points, its origin at `pen`, and
/// rounded to the grid.
std::vector<ContourPoint> glyphPoints(const TrueTypeFont& font, double size,
                                      const GlyphOutline& outline, double pen);

/// Lays the text out at `size` points: visit(glyph, outline, pen) for each glyph in order,
/// `pen` the text-space x of its origin (on the 1/64-pixel grid). The failure of a glyph that
/// cannot be loaded ends the text and is the result.
std::optional<Error> layOutText(
    const TrueTypeFont& font, double size, std::string_view text,
    const std::function<void(uint16_t glyph, const GlyphOutline& outline, double pen)>& visit);

/// Walks one contour by the TrueType rules: start(p) once, then line(p) or curve(control, p)
/// for each piece; true when the last piece is a curve back to the start. The implied
/// on-curve point midway between two off-curve points is exact (it may fall between grid
/// lines). It starts at the first point when that is on the curve, else at the last when that
/// is, else midway between the two.
template <class Start, class Line, class Curve>
bool walkContour(std::span<const ContourPoint> points, Start start, Line line, Curve curve) {
  if (points.empty()) return false;
  const auto midpoint = [](PixelPoint a, PixelPoint b) {
    return PixelPoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
  };
  PixelPoint first;
  std::span<const ContourPoint> rest = points;
  if (points.front().onCurve) {
    first = points.front().at;
    rest = points.subspan(1);
  } else if (points.back().onCurve) {
    first = points.back().at;
    rest = points.first(points.size() - 1);
  } else {
    first = midpoint(points.front().at, points.back().at);
  }
  start(first);
  std::optional<PixelPoint> control;
  for (const ContourPoint& p : rest) {
    if (p.onCurve) {
      if (control) {
        curve(*control, p.at);
      } else {
        line(p.at);
      }
      control.reset();
    } else {
      if (control) curve(*control, midpoint(*control, p.at));
      control = p.at;
    }
  }
  if (!control) return false;
  curve(*control, first);
  return true;
}
