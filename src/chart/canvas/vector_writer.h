#pragma once
// What a vector canvas hands to the writer of a document format (SVG, PDF): geometry in the
// raster canvas's pixels, already mapped and flattened, and the styles to draw it in.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "chart/canvas/colour.h"
#include "chart/canvas/path_flattening.h"
#include "chart/canvas/pixel_mapping.h"
#include "chart/canvas/text_outline.h"
#include "error.h"

/// Coordinates are written to a hundredth of a pixel (finer than the raster canvas's 1/64
/// grid can show), line widths and glyph points to a thousandth.
inline constexpr int kCoordinateDecimals = 2;
inline constexpr int kFineDecimals = 3;

/// How a path is stroked, in pixels.
struct StrokeStyle {
  Colour colour;
  double width = 0;
  std::vector<double> dashes;  ///< empty: solid
  double dashOffset = 0;
  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

/// A glyph at one size: its contours in text-space pixels (x along the baseline, y toward the
/// ascent), its origin at 0.
struct GlyphShape {
  size_t id = 0;  ///< the shapes of a document are numbered from 0 in the order first drawn
  std::vector<std::vector<ContourPoint>> contours;
};

/// One line of text: glyphs placed along the baseline from the origin, turned by the rotation.
struct TextRun {
  std::string_view text;
  PixelPoint origin;
  Rotation rotation;
  struct Glyph {
    const GlyphShape* shape;
    double pen;  ///< text-space x of the glyph's origin
  };
  std::vector<Glyph> glyphs;  ///< those with contours only
};

/// A small path stroked again and again at other places (a chart's markers, its tick marks),
/// flattened, its points relative to where its first one lies: a document defines it once and
/// places it there each time.
struct Symbol {
  size_t id = 0;  ///< numbered from 0 in the order first defined
  FlatPath shape;
};

/// The words of one format. Every call gets its geometry in pixels; the writer keeps the first
/// failure of its output and reports it at the end.
class VectorWriter {
 public:
  virtual ~VectorWriter() = default;
  /// The path's subpaths, every point a finite number.
  virtual void stroke(const FlatPath& path, const StrokeStyle& style) = 0;
  /// The open subpath of pointAt(0) ... pointAt(count - 1), each asked for once, in order
  /// (walkPolyline).
  virtual void strokePolyline(size_t count, const std::function<PixelPoint(size_t)>& pointAt,
                              const StrokeStyle& style) = 0;
  virtual void fill(const FlatPath& path, Colour colour) = 0;
  /// The symbol with its first point at `at`.
  virtual void strokeSymbol(const Symbol& symbol, PixelPoint at, const StrokeStyle& style) = 0;
  virtual void fillText(const TextRun& run, Colour colour) = 0;
  /// Ends the document; the first failure of writing it is the result.
  virtual Status finish() = 0;
};

/// Walks a polyline's points, each asked for once: move(p) at the first of each run of finite
/// points, line(p) at the further ones; a point that is not a finite number ends its run.
template <class Move, class Line>
void walkPolyline(size_t count, const std::function<PixelPoint(size_t)>& pointAt, Move move,
                  Line line) {
  bool inRun = false;
  for (size_t i = 0; i < count; ++i) {
    const PixelPoint p = pointAt(i);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      inRun = false;
    } else if (inRun) {
      line(p);
    } else {
      move(p);
      inRun = true;
    }
  }
}

/// A premultiplied colour as documents give it: straight components and an opacity.
struct StraightColour {
  uint8_t r = 0, g = 0, b = 0;
  uint8_t alpha = 255;
};

inline StraightColour straightColour(Colour c) {
  if (c.a == 0) return {0, 0, 0, 0};
  const auto straight = [&c](uint8_t v) {
    return static_cast<uint8_t>(std::min(255L, std::lround(v * 255.0 / c.a)));
  };
  return {straight(c.r), straight(c.g), straight(c.b), c.a};
}
