#pragma once
// Glyph outlines from the "glyf" and "loca" tables, in font units, unhinted.

#include <cstdint>
#include <vector>

#include "chart/fonts/truetype_font.h"
#include "error.h"

struct OutlinePoint {
  double x = 0, y = 0;  ///< font units; a composite's component transform can make them fractional
  bool onCurve = false;
};

struct GlyphOutline {
  std::vector<OutlinePoint> points;
  std::vector<uint32_t> contourEnds;  ///< index one past the last point of each contour
};

/// The glyph's contours, composite glyphs assembled from their components. The error text is
/// the parser's message ("truetype: unsupported TrueType feature: ..." or
/// "truetype: invalid TrueType format: ..."). An outline far longer than any real glyph's, which
/// would be slow to draw, is refused as "excessive glyph outline length".
Result<GlyphOutline> loadGlyphOutline(const TrueTypeFont& font, uint16_t glyph);
