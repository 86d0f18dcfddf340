#pragma once
// The outline of one line of text, ready for filling: glyph contours scaled to pixels,
// rounded to the 1/64-pixel grid, kerned and advanced, curves flattened into chords.

#include <optional>
#include <string_view>
#include <vector>

#include "chart/canvas/pixel_geometry.h"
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
