#include "chart/fonts/kern_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ranges>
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
constexpr uint64_t kPairLeft = 0;
constexpr uint64_t kPairRight = 2;
constexpr uint64_t kPairValue = 4;

constexpr uint16_t kHorizontalFormat0 = 0x0001;

}  // namespace

Result<TableSpan> parseKernTable(FontBytes file, TableSpan kernSpan) {
  if (kernSpan.length == 0) return TableSpan{};
  FontBytes kern = tableBytes(file, kernSpan);
  if (!holds(kern, 0, kKernMinimumSize)) return invalidTrueType("kern data too short");
  uint16_t version = *readU16(kern, kKernVersion);
  if (version != 0) return unsupportedTrueType("kern version: " + std::to_string(version));
  uint16_t numTables = *readU16(kern, kKernNumTables);
  if (numTables != 1) return unsupportedTrueType("kern nTables: " + std::to_string(numTables));
  uint16_t coverage = *readU16(kern, kSubtableCoverage);
  if (coverage != kHorizontalFormat0) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", coverage);
    return unsupportedTrueType(std::string("kern coverage: ") + text);
  }
  uint16_t numPairs = *readU16(kern, kSubtableNumPairs);
  if (*readU16(kern, kSubtableLength) != kSubtableHeaderSize + kPairSize * numPairs)
    return invalidTrueType("bad kern table length");
  return TableSpan{static_cast<uint32_t>(kernSpan.offset + kPairs),
                   static_cast<uint32_t>(kPairSize * numPairs)};
}

Status checkKernBounds(TableSpan kern, TableSpan pairs) {
  if (pairs.length == 0) return success();
  if (uint64_t{pairs.offset} + pairs.length > uint64_t{kern.offset} + kern.length)
    return invalidTrueType("kern pairs run past the kern table");
  return success();
}

int16_t kerning(const TrueTypeFont& font, uint16_t left, uint16_t right) {
  FontBytes pairs = tableBytes(bytes(font), font.kernPairs);
  auto pairKey = [&](uint32_t index) {
    uint64_t pair = kPairSize * index;
    return uint32_t{readU16(pairs, pair + kPairLeft).value_or(0)} << 16 |
           readU16(pairs, pair + kPairRight).value_or(0);
  };
  uint32_t key = uint32_t{left} << 16 | right;
  auto indices = std::views::iota(uint32_t{0}, static_cast<uint32_t>(pairs.size() / kPairSize));
  auto found = std::ranges::lower_bound(indices, key, {}, pairKey);
  if (found == indices.end() || pairKey(*found) != key) return 0;
  return readI16(pairs, kPairSize * *found + kPairValue).value_or(0);
}
