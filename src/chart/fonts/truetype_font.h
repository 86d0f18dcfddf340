#pragma once
// A parsed TrueType font: the whole file in memory and the locations and header fields of the
// tables the chart reads. Every table location has been checked to lie inside `data`.

#include <cstdint>
#include <vector>

#include "chart/fonts/font_bytes.h"
#include "error.h"

struct TrueTypeFont {
  std::vector<uint8_t> data;  ///< the whole font file

  uint16_t unitsPerEm = 0;                         ///< never 0 in a parsed font
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;  ///< "head" bounding box, font units
  int16_t indexToLocFormat = 0;                    ///< 0: 16-bit "loca" offsets, 1: 32-bit
  uint16_t numGlyphs = 0;
  uint16_t numLongHorMetrics = 0;

  TableSpan glyf, loca, hmtx;
  TableSpan cmapSubtable;  ///< the chosen format 4 or 12 subtable, bounds checked
  uint16_t cmapFormat = 0;
  TableSpan kernPairs;  ///< 6-byte pairs sorted by key; empty when the font has no "kern"
};

/// The font file's bytes, for bounds-checked reads.
inline FontBytes bytes(const TrueTypeFont& font) { return font.data; }

/// Parses a whole font file. The error text is the parser's message, starting "truetype: ".
Result<TrueTypeFont> parseTrueType(std::vector<uint8_t> data);

/// The glyph of a character, 0 when the character map does not cover it.
uint16_t glyphIndex(const TrueTypeFont& font, char32_t character);

/// Advance width in font units (0 for a glyph at or past the number of glyphs).
uint16_t advanceWidth(const TrueTypeFont& font, uint16_t glyph);

/// Kerning of an ordered glyph pair in font units, 0 when the pair or the table is missing.
int16_t kerning(const TrueTypeFont& font, uint16_t left, uint16_t right);
