#include "chart/fonts/test_font.h"

#include <stdexcept>

std::string be16(uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string be32(uint32_t value) { return be16(value >> 16) + be16(value & 0xFFFF); }

std::string fontFile(const std::vector<TestTable>& tables, uint32_t at) {
  std::string directory =
      be32(0x00010000) + be16(static_cast<uint16_t>(tables.size())) + be16(0) + be16(0) + be16(0);
  std::string data;
  size_t offset = at + 12 + 16 * tables.size();
  for (const TestTable& table : tables) {
    if (table.tag.size() != 4) throw std::invalid_argument("tag " + table.tag);
    directory += table.tag + be32(0) + be32(static_cast<uint32_t>(offset + data.size())) +
                 be32(static_cast<uint32_t>(table.bytes.size()));
    data += table.bytes;
    data.resize((data.size() + 3) / 4 * 4, '\0');
  }
  return directory + data;
}

std::string headTable(const TestFont& font) {
  std::string head(54, '\0');
  patch(head, 0, be32(0x00010000));
  patch(head, 18, be16(font.unitsPerEm));
  patch(head, 36,
        be16(static_cast<uint16_t>(font.xMin)) + be16(static_cast<uint16_t>(font.yMin)) +
            be16(static_cast<uint16_t>(font.xMax)) + be16(static_cast<uint16_t>(font.yMax)));
  return head;
}

std::string maxpTable(uint16_t numGlyphs) {
  std::string maxp(32, '\0');
  patch(maxp, 0, be32(0x00010000) + be16(numGlyphs));
  return maxp;
}

std::string hheaTable(uint16_t numberOfHMetrics) {
  std::string hhea(36, '\0');
  patch(hhea, 0, be32(0x00010000));
  patch(hhea, 34, be16(numberOfHMetrics));
  return hhea;
}

std::string hmtxTable(const std::vector<uint16_t>& advances) {
  std::string hmtx;
  for (uint16_t advance : advances) hmtx += be16(advance) + be16(0);
  return hmtx;
}

std::string cmapFormat4Table(const std::vector<std::pair<uint16_t, uint16_t>>& characters,
                             uint16_t platform, uint16_t encoding) {
  uint16_t segCount = static_cast<uint16_t>(characters.size() + 1);
  std::string ends, starts, deltas, rangeOffsets;
  for (auto [character, glyph] : characters) {
    ends += be16(character);
    starts += be16(character);
    deltas += be16(static_cast<uint16_t>(glyph - character));
    rangeOffsets += be16(0);
  }
  ends += be16(0xFFFF);
  starts += be16(0xFFFF);
  deltas += be16(1);
  rangeOffsets += be16(0);
  std::string subtable = be16(4) + be16(0) + be16(0) + be16(2 * segCount) + be16(0) + be16(0) +
                         be16(0) + ends + be16(0) + starts + deltas + rangeOffsets;
  patch(subtable, 2, be16(static_cast<uint16_t>(subtable.size())));
  return be16(0) + be16(1) + be16(platform) + be16(encoding) + be32(12) + subtable;
}

std::string cmapFormat12Table(const std::vector<TestGroup>& groups) {
  std::string subtable = be16(12) + be16(0) + be32(static_cast<uint32_t>(16 + 12 * groups.size())) +
                         be32(0) + be32(static_cast<uint32_t>(groups.size()));
  for (const TestGroup& group : groups)
    subtable += be32(group.startCode) + be32(group.endCode) + be32(group.startGlyph);
  return be16(0) + be16(1) + be16(3) + be16(10) + be32(12) + subtable;
}

std::string kernTable(const std::vector<TestKernPair>& pairs) {
  uint16_t count = static_cast<uint16_t>(pairs.size());
  std::string kern = be16(0) + be16(1) + be16(0) + be16(static_cast<uint16_t>(14 + 6 * count)) +
                     be16(0x0001) + be16(count) + be16(0) + be16(0) + be16(0);
  for (const TestKernPair& pair : pairs)
    kern += be16(pair.left) + be16(pair.right) + be16(static_cast<uint16_t>(pair.value));
  return kern;
}

std::vector<TestTable> testFontTables(const TestFont& font) {
  uint16_t numGlyphs = static_cast<uint16_t>(font.advances.size());
  std::vector<TestTable> tables = {{"cmap", cmapFormat4Table(font.characters)},
                                   {"head", headTable(font)},
                                   {"hhea", hheaTable(numGlyphs)},
                                   {"hmtx", hmtxTable(font.advances)}};
  if (font.hasKern) tables.push_back({"kern", kernTable(font.kernPairs)});
  tables.push_back({"maxp", maxpTable(numGlyphs)});
  return tables;
}

std::string testFontFile(const TestFont& font) { return fontFile(testFontTables(font)); }

void replaceTable(std::vector<TestTable>& tables, const std::string& tag, std::string bytes) {
  for (TestTable& table : tables) {
    if (table.tag == tag) {
      table.bytes = std::move(bytes);
      return;
    }
  }
  tables.push_back({tag, std::move(bytes)});
}

void patch(std::string& bytes, size_t offset, const std::string& replacement) {
  if (offset + replacement.size() > bytes.size()) throw std::out_of_range("patch past the end");
  bytes.replace(offset, replacement.size(), replacement);
}
