#pragma once
// The "kern" table: one horizontal format 0 subtable of pairs sorted by glyph pair.

#include "chart/fonts/font_bytes.h"
#include "chart/fonts/truetype_font.h"
#include "error.h"

/// The location of the pairs, empty when the font has no "kern"; checks in the parse's order.
Result<TableSpan> parseKernTable(FontBytes file, TableSpan kern);

/// Refuses pairs that run past "kern". Run after every other check of the parse.
Status checkKernBounds(TableSpan kern, TableSpan pairs);
