/*
 * Parses a TrueType file, or the first font of a collection, into a struct that keeps the whole
 * file plus the locations and header fields needed for lookups. Control runs from finding the
 * font's start, through the table directory, to head, maxp, cmap, kern and the horizontal metrics,
 * each step filling part of the same struct or returning an error. The glyph count from maxp must
 * be known before the hmtx length can be checked. Advance widths are later read straight from the
 * stored bytes.
 */
#include "chart/fonts/truetype_font.h"

// Implementation notes: the parse runs its checks in one fixed order and stops at the first
// failure, so that a broken font always gets the same message. Checks that only guard the
// lookups (arrays that run past their table, a zero em size) come last: a font that breaks a
// format rule is refused for that rule first. Every read goes through font_bytes.h.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chart/fonts/character_map.h"
#include "chart/fonts/font_bytes.h"
#include "chart/fonts/kern_table.h"
#include "chart/fonts/truetype_error.h"

namespace {

// Packs four characters into the big-endian number a record's tag reads as: "head" becomes
// 0x68656164. The array size of 5 counts the terminator, so a literal of another length does not
// compile. Going through uint8_t keeps a negative char from spreading its sign bits over the other
// bytes.
constexpr uint32_t tag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr uint32_t kCollectionTag = tag("ttcf");
constexpr uint32_t kCollectionVersion = 0x00010000;

// Offset table of one font, and the collection header before it.
constexpr uint64_t kFontHeaderSize = 12;
// Counted from the start of the font, which is not the start of the file in a collection.
constexpr uint64_t kFontNumTables = 4;
constexpr uint64_t kTableRecordSize = 16;
// Field positions inside one 16-byte table record.
constexpr uint64_t kRecordTag = 0;
constexpr uint64_t kRecordOffset = 8;
constexpr uint64_t kRecordLength = 12;
constexpr uint64_t kCollectionHeaderSize = 12;
constexpr uint64_t kCollectionVersionField = 4;
constexpr uint64_t kCollectionNumFonts = 8;
constexpr uint64_t kCollectionOffsets = 12;

constexpr uint32_t kHeadSize = 54;
// Positions inside the table, since the reads below go through a view of that table alone.
constexpr uint64_t kHeadUnitsPerEm = 18;
constexpr uint64_t kHeadXMin = 36;
constexpr uint64_t kHeadYMin = 38;
constexpr uint64_t kHeadXMax = 40;
constexpr uint64_t kHeadYMax = 42;
constexpr uint64_t kHeadIndexToLocFormat = 50;

constexpr uint32_t kMaxpSize = 32;
constexpr uint64_t kMaxpNumGlyphs = 4;

constexpr uint32_t kHheaSize = 36;
constexpr uint64_t kHheaNumberOfHMetrics = 34;

constexpr uint64_t kLongMetricSize = 4;
constexpr uint64_t kShortMetricSize = 2;

/// The tables whose records must lie inside the file; the others are skipped unread.
struct TableDirectory {
  // A table without a record keeps its empty span, so a missing required table is refused later as
  // one of length 0.
  TableSpan cmap, glyf, head, hhea, hmtx, kern, loca, maxp;
};

// Picks where a record's location goes, with three outcomes: a directory field for a table the
// parser uses, `unused` for one that must lie inside the file but is otherwise ignored, and null
// for a tag whose record is not checked. Moving a tag between the last two groups changes which
// fonts are refused.
TableSpan* checkedTable(TableDirectory& directory, uint32_t recordTag, TableSpan& unused) {
  switch (recordTag) {
    case tag("cmap"):
      return &directory.cmap;
    case tag("glyf"):
      return &directory.glyf;
    case tag("head"):
      return &directory.head;
    case tag("hhea"):
      return &directory.hhea;
    case tag("hmtx"):
      return &directory.hmtx;
    case tag("kern"):
      return &directory.kern;
    case tag("loca"):
      return &directory.loca;
    case tag("maxp"):
      return &directory.maxp;
    case tag("cvt "):
    case tag("fpgm"):
    case tag("hdmx"):
    case tag("OS/2"):
    case tag("prep"):
    case tag("vmtx"):
      return &unused;
    default:
      return nullptr;
  }
}

/// The offset of the font to parse: 0 for a single font, the first font of a collection.
Result<uint64_t> locateFont(FontBytes file) {
  // These 12 bytes also cover the collection version and font count, so the reads up to the offset
  // list are dereferenced without a test.
  if (!holds(file, 0, kFontHeaderSize)) return invalidTrueType("TTF data is too short");
  uint32_t version = *readU32(file, 0);
  if (version == kTrueTypeVersion) return uint64_t{0};
  if (version != kCollectionTag) return invalidTrueType("bad TTF version");

  if (*readU32(file, kCollectionVersionField) != kCollectionVersion)
    return invalidTrueType("bad TTC version");
  uint32_t numFonts = *readU32(file, kCollectionNumFonts);
  if (numFonts == 0) return invalidTrueType("bad number of TTC fonts");
  // Multiplied in 64 bits: 0x40000000 fonts would need 2^32 bytes, which wraps to 0 in 32 bits.
  if (!holds(file, kCollectionHeaderSize, uint64_t{4} * numFonts))
    return invalidTrueType("TTC offset table is too short");
  uint32_t offset = *readU32(file, kCollectionOffsets);
  // An offset equal to the file size passes here and is refused by the next check as too short, so
  // the two cases get different messages.
  if (offset == 0 || offset > file.size()) return invalidTrueType("bad TTC offset");

  if (!holds(file, offset, kFontHeaderSize)) return invalidTrueType("TTF data is too short");
  uint32_t innerVersion = *readU32(file, offset);
  if (innerVersion == kCollectionTag) return invalidTrueType("recursive TTC");
  if (innerVersion != kTrueTypeVersion) return invalidTrueType("bad TTF version");
  return uint64_t{offset};
}

Result<TableDirectory> readTableDirectory(FontBytes file, uint64_t fontStart) {
  uint16_t numTables = readU16(file, fontStart + kFontNumTables).value_or(0);
  // Covers the header and all records at once, 12 + 16 * 6 = 108 bytes for six tables, which is
  // what lets the loop dereference its reads.
  if (!holds(file, fontStart, kFontHeaderSize + kTableRecordSize * numTables))
    return invalidTrueType("TTF data is too short");
  TableDirectory directory;
  TableSpan unused;
  for (uint64_t i = 0; i < numTables; ++i) {
    uint64_t record = fontStart + kFontHeaderSize + kTableRecordSize * i;
    TableSpan* table = checkedTable(directory, *readU32(file, record + kRecordTag), unused);
    if (table == nullptr) continue;
    uint32_t offset = *readU32(file, record + kRecordOffset);
    uint32_t length = *readU32(file, record + kRecordLength);
    // Table offsets count from the start of the file, even for a font inside a collection, so
    // `fontStart` is not added. Offset 0xFFFFFFF0 with length 0x20 fails here and is reported as
    // 16.
    if (!holds(file, offset, length)) {
      // The reported sum wraps like the 32-bit fields it adds; the test itself does not.
      return invalidTrueType("offset + length too large: " +
                             std::to_string(static_cast<uint32_t>(offset + length)));
    }
    *table = {offset, length};
  }
  return directory;
}

Status readHead(FontBytes file, TableSpan span, TrueTypeFont& font) {
  if (span.length != kHeadSize)
    return invalidTrueType("bad head length: " + std::to_string(span.length));
  FontBytes head = tableBytes(file, span);
  font.unitsPerEm = readU16(head, kHeadUnitsPerEm).value_or(0);
  font.xMin = readI16(head, kHeadXMin).value_or(0);
  font.yMin = readI16(head, kHeadYMin).value_or(0);
  font.xMax = readI16(head, kHeadXMax).value_or(0);
  font.yMax = readI16(head, kHeadYMax).value_or(0);
  // Read unsigned so that one comparison refuses negative values too: -1 arrives as 65535. What
  // passes is 0 or 1 and fits the signed field.
  uint16_t indexToLocFormat = readU16(head, kHeadIndexToLocFormat).value_or(0);
  if (indexToLocFormat > 1)
    return invalidTrueType("bad indexToLocFormat: " + std::to_string(indexToLocFormat));
  font.indexToLocFormat = static_cast<int16_t>(indexToLocFormat);
  return success();
}

Status readMaxp(FontBytes file, TableSpan span, TrueTypeFont& font) {
  if (span.length != kMaxpSize)
    return invalidTrueType("bad maxp length: " + std::to_string(span.length));
  font.numGlyphs = readU16(tableBytes(file, span), kMaxpNumGlyphs).value_or(0);
  return success();
}

Status readHorizontalMetrics(FontBytes file, TableSpan hhea, TableSpan hmtx, TrueTypeFont& font) {
  if (hhea.length != kHheaSize)
    return invalidTrueType("bad hhea length: " + std::to_string(hhea.length));
  font.numLongHorMetrics = readU16(tableBytes(file, hhea), kHheaNumberOfHMetrics).value_or(0);
  // Signed: a font may claim more long metrics than glyphs, which shortens the short part.
  int64_t expected = static_cast<int64_t>(kLongMetricSize) * font.numLongHorMetrics +
                     static_cast<int64_t>(kShortMetricSize) *
                         (int64_t{font.numGlyphs} - int64_t{font.numLongHorMetrics});
  // The length must match exactly. Four glyphs with two long metrics need 4 * 2 + 2 * 2 = 12
  // bytes; with five long metrics they need 4 * 5 - 2 = 18.
  if (hmtx.length != expected)
    return invalidTrueType("bad hmtx length: " + std::to_string(hmtx.length));
  font.hmtx = hmtx;
  return success();
}

/// The refusals that keep lookups inside the font; after every format check.
Status checkMeasurable(FontBytes file, const TableDirectory& tables, const CharacterMap& map,
                       const TrueTypeFont& font) {
  if (font.unitsPerEm == 0) return invalidTrueType("bad unitsPerEm: 0");
  // Glyphs past the long metrics borrow the last long entry's advance, so a font with glyphs needs
  // at least one.
  if (font.numLongHorMetrics == 0 && font.numGlyphs > 0)
    return invalidTrueType("bad numberOfHMetrics: 0 for " + std::to_string(font.numGlyphs) +
                           " glyphs");
  if (Status status = checkCharacterMapBounds(file, tables.cmap, map); !status) return status;
  return checkKernBounds(tables.kern, font.kernPairs);
}

}  // namespace

Result<TrueTypeFont> parseTrueType(std::vector<uint8_t> data) {
  TrueTypeFont font;
  // The font owns the bytes from here on. Locations are stored as offsets and lengths rather than
  // pointers, so they still hold when the font is moved or copied.
  font.data = std::move(data);
  FontBytes file = font.data;

  Result<uint64_t> fontStart = locateFont(file);
  if (!fontStart) return fontStart.error();
  Result<TableDirectory> tables = readTableDirectory(file, *fontStart);
  if (!tables) return tables.error();
  // Only the locations are kept: the two tables may be absent, and their contents are not looked
  // at here.
  font.glyf = tables->glyf;
  font.loca = tables->loca;

  if (Status status = readHead(file, tables->head, font); !status) return status.error();
  if (Status status = readMaxp(file, tables->maxp, font); !status) return status.error();
  Result<CharacterMap> map = parseCharacterMap(file, tables->cmap);
  if (!map) return map.error();
  font.cmapSubtable = map->subtable;
  font.cmapFormat = map->format;
  Result<TableSpan> kernPairs = parseKernTable(file, tables->kern);
  if (!kernPairs) return kernPairs.error();
  font.kernPairs = *kernPairs;
  if (Status status = readHorizontalMetrics(file, tables->hhea, tables->hmtx, font); !status)
    return status.error();

  if (Status status = checkMeasurable(file, *tables, *map, font); !status) return status.error();
  return font;
}

// Reads the first two bytes of a 4-byte long metric. With two long metrics, glyph 3 uses entry 1
// at byte 4, because the 2-byte entries behind the long ones hold no advance. A glyph at or past
// the glyph count gives 0, even if hmtx has an entry for it.
uint16_t advanceWidth(const TrueTypeFont& font, uint16_t glyph) {
  if (glyph >= font.numGlyphs || font.numLongHorMetrics == 0) return 0;
  uint16_t entry = glyph < font.numLongHorMetrics ? glyph : font.numLongHorMetrics - 1;
  FontBytes hmtx = tableBytes(bytes(font), font.hmtx);
  return readU16(hmtx, kLongMetricSize * entry).value_or(0);
}
