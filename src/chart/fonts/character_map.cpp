/*
 * Picks one subtable of a font's "cmap" table, checks it and turns characters into glyph indices.
 * parseCharacterMap selects the encoding record, checks the format 4 or 12 header and returns the
 * subtable's span. checkCharacterMapBounds then goes over that span, so that a later glyphIndex,
 * which takes format and span from the loaded font, reads inside it. Both lookups bisect on end
 * codes and answer 0, the missing glyph, for a character that no segment or group covers.
 */
#include "chart/fonts/character_map.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "chart/fonts/truetype_error.h"

namespace {

// "cmap" header and its encoding records.
constexpr uint64_t kCmapHeaderSize = 4;
constexpr uint64_t kCmapNumTables = 2;
constexpr uint64_t kEncodingRecords = 4;
constexpr uint64_t kEncodingRecordSize = 8;
constexpr uint64_t kRecordPlatform = 0;
constexpr uint64_t kRecordEncoding = 2;
constexpr uint64_t kRecordOffset = 4;

// The platform and encoding pairs that chooseEncoding accepts.
constexpr uint16_t kPlatformUnicode = 0;
constexpr uint16_t kEncodingUnicodeFull = 3;
constexpr uint16_t kPlatformWindows = 3;
constexpr uint16_t kEncodingWindowsSymbol = 0;
constexpr uint16_t kEncodingWindowsBmp = 1;
constexpr uint16_t kEncodingWindowsFull = 10;

constexpr uint64_t kSubtableFormat = 0;

// Format 4: segment mapping to delta values. The four parallel arrays follow the header, each
// segCountX2 bytes long, with a reserved 16-bit pad after the end codes.
constexpr uint64_t kFormat4HeaderSize = 14;
constexpr uint64_t kFormat4Language = 4;
constexpr uint64_t kFormat4SegCountX2 = 6;
constexpr uint64_t kFormat4EndCodes = 14;
constexpr uint64_t kFormat4PadSize = 2;

// Format 12: segmented coverage, 12-byte groups (start code, end code, start glyph).
constexpr uint64_t kFormat12HeaderSize = 16;
constexpr uint64_t kFormat12Reserved = 2;
constexpr uint64_t kFormat12Length = 4;
constexpr uint64_t kFormat12Language = 8;
constexpr uint64_t kFormat12NumGroups = 12;
constexpr uint64_t kFormat12Groups = 16;
constexpr uint64_t kGroupSize = 12;
constexpr uint64_t kGroupStartCode = 0;
constexpr uint64_t kGroupEndCode = 4;
constexpr uint64_t kGroupStartGlyph = 8;

/// Where the format 4 arrays start, from the subtable's start.
struct Format4Layout {
  // `end` is the first byte after the range offsets; glyph index entries are not part of this
  // layout.
  uint64_t segCount, endCodes, startCodes, deltas, rangeOffsets, end;
};

// With segCountX2 = 8 there are 4 segments: end codes at 14, start codes at 14 + 8 + 2 = 24,
// deltas at 32, range offsets at 40, end at 48.
Format4Layout format4Layout(uint16_t segCountX2) {
  Format4Layout layout;
  layout.segCount = segCountX2 / 2;
  layout.endCodes = kFormat4EndCodes;
  layout.startCodes = layout.endCodes + segCountX2 + kFormat4PadSize;
  layout.deltas = layout.startCodes + segCountX2;
  layout.rangeOffsets = layout.deltas + segCountX2;
  layout.end = layout.rangeOffsets + segCountX2;
  return layout;
}

// Joins two-digit pairs with single spaces: the bytes 0, 12, 0, 1 give "00 0c 00 01".
std::string hexBytes(FontBytes bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    char digits[3];
    (void)std::snprintf(digits, sizeof digits, "%02x", byte);  // a byte is two hex digits
    if (!text.empty()) text += ' ';
    text += digits;
  }
  return text;
}

Error subtableTooShort() {
  return invalidTrueType("cmap subtable header runs past the cmap table");
}

/// The offset of the chosen subtable within "cmap": the first Unicode full-repertoire record
/// wins at once, else the last Windows Unicode or symbol record.
Result<uint32_t> chooseEncoding(FontBytes cmap) {
  if (!holds(cmap, 0, kCmapHeaderSize)) return invalidTrueType("cmap too short");
  // The reads here and in the loop are dereferenced without a test because the two `holds` checks
  // cover the header and every record.
  uint16_t numRecords = *readU16(cmap, kCmapNumTables);
  if (!holds(cmap, kEncodingRecords, kEncodingRecordSize * numRecords))
    return invalidTrueType("cmap too short");
  std::optional<uint32_t> chosen;
  for (uint64_t i = 0; i < numRecords; ++i) {
    uint64_t record = kEncodingRecords + kEncodingRecordSize * i;
    uint16_t platform = *readU16(cmap, record + kRecordPlatform);
    uint16_t encoding = *readU16(cmap, record + kRecordEncoding);
    uint32_t offset = *readU32(cmap, record + kRecordOffset);
    if (platform == kPlatformUnicode && encoding == kEncodingUnicodeFull) {
      chosen = offset;
      break;
    }
    // No break, so a later Unicode full-repertoire record can still replace this choice.
    if (platform == kPlatformWindows &&
        (encoding == kEncodingWindowsSymbol || encoding == kEncodingWindowsBmp ||
         encoding == kEncodingWindowsFull))
      chosen = offset;
  }
  if (!chosen) return unsupportedTrueType("cmap encoding");
  return *chosen;
}

// Judges the header alone; whether the arrays fit is left to checkCharacterMapBounds.
Status checkFormat4(FontBytes subtable) {
  if (!holds(subtable, 0, kFormat4HeaderSize)) return subtableTooShort();
  uint16_t language = *readU16(subtable, kFormat4Language);
  if (language != 0) return unsupportedTrueType("language: " + std::to_string(language));
  uint16_t segCountX2 = *readU16(subtable, kFormat4SegCountX2);
  // The value is twice the segment count and also the byte length of each array, so an odd one
  // would split a 16-bit field.
  if (segCountX2 % 2 != 0) return invalidTrueType("bad segCountX2: " + std::to_string(segCountX2));
  return success();
}

// Returns the subtable's length, which must agree exactly with its group count.
Result<uint32_t> checkFormat12(FontBytes subtable) {
  if (!holds(subtable, 0, kFormat12HeaderSize)) return subtableTooShort();
  if (*readU16(subtable, kFormat12Reserved) != 0)
    return invalidTrueType("cmap format: " + hexBytes(subtable.first(4)));
  uint32_t language = *readU32(subtable, kFormat12Language);
  if (language != 0) return unsupportedTrueType("language: " + std::to_string(language));
  uint32_t length = *readU32(subtable, kFormat12Length);
  uint32_t numGroups = *readU32(subtable, kFormat12NumGroups);
  // The constants are 64 bits wide, so a huge group count cannot wrap round to a matching length.
  // Three groups need 16 + 12 * 3 = 52 bytes.
  if (length != kFormat12Groups + kGroupSize * numGroups)
    return invalidTrueType("inconsistent cmap length");
  return length;
}

uint16_t format4Glyph(FontBytes subtable, char32_t character) {
  // Format 4 holds 16-bit codes; without this test the cast below would turn 0x10041 into 0x41 and
  // find the wrong glyph.
  if (character > 0xFFFF) return 0;
  Format4Layout layout = format4Layout(readU16(subtable, kFormat4SegCountX2).value_or(0));
  // The first segment whose end code is at or above the character.
  FieldArray<uint16_t> endCodes{subtable, layout.endCodes, 2,
                                static_cast<uint32_t>(layout.segCount)};
  // The bisection needs ascending end codes. With ends 0x7E, 0xFF, 0xFFFF the character 0xA9 finds
  // index 1.
  auto found = std::ranges::lower_bound(endCodes, static_cast<uint16_t>(character));
  if (found == endCodes.end()) return 0;
  uint64_t segment = static_cast<uint64_t>(found - endCodes.begin());
  uint16_t start = readU16(subtable, layout.startCodes + 2 * segment).value_or(0);
  // The character lies in the gap before this segment.
  if (start > character) return 0;
  uint16_t delta = readU16(subtable, layout.deltas + 2 * segment).value_or(0);
  uint64_t rangeOffsetField = layout.rangeOffsets + 2 * segment;
  uint16_t rangeOffset = readU16(subtable, rangeOffsetField).value_or(0);
  // The cast keeps the sum modulo 65536, which lets a delta act as negative: 65 + 65476 = 65541
  // becomes glyph 5.
  if (rangeOffset == 0) return static_cast<uint16_t>(character + delta);
  // The range offset counts from its own field into the glyph index array.
  uint64_t entry = rangeOffsetField + rangeOffset + 2 * uint64_t{character - start};
  // With the range offset field at 40, a range offset of 8 and the third character of the segment,
  // the entry is at 40 + 8 + 2 * 2 = 52.
  uint16_t glyph = readU16(subtable, entry).value_or(0);
  // A zero entry stays the missing glyph; adding the delta would turn it into some other glyph.
  return glyph == 0 ? 0 : static_cast<uint16_t>(glyph + delta);
}

uint16_t format12Glyph(FontBytes subtable, char32_t character) {
  // The first group whose end code is at or above the character.
  FieldArray<uint32_t> endCodes{subtable, kFormat12Groups + kGroupEndCode, kGroupSize,
                                readU32(subtable, kFormat12NumGroups).value_or(0)};
  auto found = std::ranges::lower_bound(endCodes, static_cast<uint32_t>(character));
  if (found == endCodes.end()) return 0;
  // The bisection ran over end codes alone, 12 bytes apart; its index gives the start of the whole
  // group.
  uint64_t group = kFormat12Groups + kGroupSize * static_cast<uint64_t>(found - endCodes.begin());
  uint32_t start = readU32(subtable, group + kGroupStartCode).value_or(0);
  if (start > character) return 0;
  // Glyphs run on with the codes: a group starting at 0x1F600 with glyph 900 gives 903 for
  // 0x1F603. The 64-bit sum cannot wrap, and a result too large for 16 bits counts as missing.
  uint64_t glyph =
      uint64_t{readU32(subtable, group + kGroupStartGlyph).value_or(0)} + (character - start);
  return glyph > 0xFFFF ? 0 : static_cast<uint16_t>(glyph);
}

}  // namespace

Result<CharacterMap> parseCharacterMap(FontBytes file, TableSpan cmapSpan) {
  // A table outside the file gives an empty span, which chooseEncoding refuses as too short.
  FontBytes cmap = tableBytes(file, cmapSpan);
  Result<uint32_t> offset = chooseEncoding(cmap);
  if (!offset) return offset.error();
  // Offset 0 would take the "cmap" header for a subtable. An offset equal to the size passes here
  // and fails at the format read below.
  if (*offset == 0 || *offset > cmap.size()) return invalidTrueType("bad cmap offset");
  FontBytes rest = cmap.subspan(*offset);
  std::optional<uint16_t> format = readU16(rest, kSubtableFormat);
  if (!format) return subtableTooShort();

  CharacterMap map;
  map.format = *format;
  // The span now counts from the start of the file, as tableBytes needs for later lookups.
  map.subtable.offset = cmapSpan.offset + *offset;
  if (*format == 4) {
    if (Status status = checkFormat4(rest); !status) return status.error();
    map.subtable.length = static_cast<uint32_t>(rest.size());
    return map;
  }
  if (*format == 12) {
    Result<uint32_t> length = checkFormat12(rest);
    if (!length) return length.error();
    // This length may still reach past "cmap"; checkCharacterMapBounds refuses that.
    map.subtable.length = *length;
    return map;
  }
  return unsupportedTrueType("cmap format: " + std::to_string(*format));
}

Status checkCharacterMapBounds(FontBytes file, TableSpan cmap, const CharacterMap& map) {
  uint64_t cmapEnd = uint64_t{cmap.offset} + cmap.length;
  if (uint64_t{map.subtable.offset} + map.subtable.length > cmapEnd)
    return invalidTrueType("cmap groups run past the cmap table");
  // Format 12 is done: checkFormat12 has tied the length to the group count, so the groups end
  // where the span ends.
  if (map.format != 4) return success();

  FontBytes subtable = tableBytes(file, map.subtable);
  Format4Layout layout = format4Layout(readU16(subtable, kFormat4SegCountX2).value_or(0));
  // Admits all four arrays at once, which the unchecked dereferences in the loop rely on.
  if (!holds(subtable, 0, layout.end))
    return invalidTrueType("cmap segments run past the cmap table");
  for (uint64_t i = 0; i < layout.segCount; ++i) {
    uint16_t start = *readU16(subtable, layout.startCodes + 2 * i);
    uint16_t end = *readU16(subtable, layout.endCodes + 2 * i);
    uint64_t rangeOffsetField = layout.rangeOffsets + 2 * i;
    uint16_t rangeOffset = *readU16(subtable, rangeOffsetField);
    // A zero range offset uses no glyph array. With start above end, any character the segment
    // catches is below its start, so format4Glyph returns 0 before reading an entry.
    if (rangeOffset == 0 || start > end) continue;
    // The last entry lies furthest out, so it stands for the whole segment. Field 40, range offset
    // 8 and codes 0x20 to 0x7E give 40 + 8 + 2 * 94 = 236.
    uint64_t lastEntry = rangeOffsetField + rangeOffset + 2 * uint64_t{uint16_t(end - start)};
    if (!holds(subtable, lastEntry, 2))
      return invalidTrueType("cmap glyph index array runs past the cmap table");
  }
  return success();
}

uint16_t glyphIndex(const TrueTypeFont& font, char32_t character) {
  FontBytes subtable = tableBytes(bytes(font), font.cmapSubtable);
  if (font.cmapFormat == 4) return format4Glyph(subtable, character);
  if (font.cmapFormat == 12) return format12Glyph(subtable, character);
  return 0;
}
