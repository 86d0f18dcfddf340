#pragma once
// The character map: choosing one "cmap" subtable of format 4 or 12, checking it, and looking
// characters up in it.

#include <cstdint>

#include "chart/fonts/font_bytes.h"
#include "chart/fonts/truetype_font.h"
#include "error.h"

struct CharacterMap {
  /// Format 4: from the subtable's start to the end of "cmap" (its own length field is not
  /// trusted). Format 12: the subtable by its length field.
  TableSpan subtable;
  uint16_t format = 0;
};

/// Chooses the encoding record and checks the subtable's header, in the parse's order.
Result<CharacterMap> parseCharacterMap(FontBytes file, TableSpan cmap);

/// Refuses a map whose segments, groups or glyph index array run past "cmap", so that lookups
/// stay inside. Run after every other check of the parse.
Status checkCharacterMapBounds(FontBytes file, TableSpan cmap, const CharacterMap& map);
