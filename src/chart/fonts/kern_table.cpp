/*
 * Checks a font's kerning table and looks up the adjustment for a pair of glyphs. Parsing reads
 * the headers and returns only the pairs' location in the file, sized by their declared count, so
 * the bounds check must still confirm that they fit. Lookup then bisects those pairs in place,
 * without building an index, and so relies on their ascending order.
 */
#include "chart/fonts/kern_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "chart/fonts/truetype_error.h"

namespace {

// Table header, then the one subtable's header from offset 4, then its pairs.
constexpr uint64_t kKernMinimumSize = 18;
constexpr uint64_t kKernVersion = 0;
constexpr uint64_t kKernNumTables = 2;
constexpr uint64_t kSubtableLength = 6;
constexpr uint64_t kSubtableCoverage = 8;
constexpr uint64_t kSubtableNumPairs = 10;
constexpr uint64_t kPairs = 18;
constexpr uint64_t kSubtableHeaderSize = 14;
constexpr uint64_t kPairSize = 6;
constexpr uint64_t kPairKey = 0;  // the left glyph, then the right glyph
constexpr uint64_t kPairValue = 4;

constexpr uint16_t kHorizontalFormat0 = 0x0001;

}  // namespace

Result<TableSpan> parseKernTable(FontBytes file, TableSpan kernSpan) {
  if (kernSpan.length == 0) return TableSpan{};
  FontBytes kern = tableBytes(file, kernSpan);
  // All the fields read below lie within these 18 bytes, so each readU16 can be dereferenced
  // unchecked.
  if (!holds(kern, 0, kKernMinimumSize)) return invalidTrueType("kern data too short");
  uint16_t version = *readU16(kern, kKernVersion);
  if (version != 0) return unsupportedTrueType("kern version: " + std::to_string(version));
  uint16_t numTables = *readU16(kern, kKernNumTables);
  if (numTables != 1) return unsupportedTrueType("kern nTables: " + std::to_string(numTables));
  uint16_t coverage = *readU16(kern, kSubtableCoverage);
  if (coverage != kHorizontalFormat0) {
    char text[8];
    (void)std::snprintf(text, sizeof text, "0x%04x", coverage);  // 16 bits: always fits
    return unsupportedTrueType(std::string("kern coverage: ") + text);
  }
  uint16_t numPairs = *readU16(kern, kSubtableNumPairs);
  // The sum is 64-bit and cannot wrap, so a 16-bit length matches at most 10920 pairs: 14 + 6 *
  // 10920 = 65534.
  if (*readU16(kern, kSubtableLength) != kSubtableHeaderSize + kPairSize * numPairs)
    return invalidTrueType("bad kern table length");
  return TableSpan{static_cast<uint32_t>(kernSpan.offset + kPairs),
                   static_cast<uint32_t>(kPairSize * numPairs)};
}

Status checkKernBounds(TableSpan kern, TableSpan pairs) {
  if (pairs.length == 0) return success();
  // Widening before adding keeps two large 32-bit values from wrapping to a small sum that would
  // pass.
  if (uint64_t{pairs.offset} + pairs.length > uint64_t{kern.offset} + kern.length)
    return invalidTrueType("kern pairs run past the kern table");
  return success();
}

int16_t kerning(const TrueTypeFont& font, uint16_t left, uint16_t right) {
  FontBytes pairs = tableBytes(bytes(font), font.kernPairs);
  // The key, left glyph * 65536 + right glyph, is the pair's first four bytes read as one.
  FieldArray<uint32_t> keys{pairs, kPairKey, kPairSize,
                            static_cast<uint32_t>(pairs.size() / kPairSize)};
  // Left 2 and right 5 give 0x00020005, so keys sort by left glyph, then by right.
  uint32_t key = uint32_t{left} << 16 | right;
  auto found = std::ranges::lower_bound(keys, key);
  // lower_bound stops at the first key not below the wanted one, so an absent pair lands on end()
  // or a larger key.
  if (found == keys.end() || *found != key) return 0;
  uint64_t pair = kPairSize * static_cast<uint64_t>(found - keys.begin());
  return readI16(pairs, pair + kPairValue).value_or(0);
}
