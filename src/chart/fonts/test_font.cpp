/*
 * Builds TrueType files in memory for tests, as strings of big-endian bytes. Table encoders fill a
 * list of tagged tables, and fontFile puts the directory before their data; a test can swap a
 * table or overwrite bytes on the way. Glyph encoders produce outline data separately, and
 * syntheticFont joins it with the other tables and sends the whole file through parseTrueType, so
 * its fonts have met the parser's checks. Many fields, checksums among them, are left zero.
 */
#include "chart/fonts/test_font.h"

#include <cstdlib>
#include <stdexcept>

std::string be16(uint16_t value) {
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string be32(uint32_t value) { return be16(value >> 16) + be16(value & 0xFFFF); }

// Directory offsets count from the start of the enclosing file, so "at" is where this font begins
// in it. With at = 0 and one table, the data starts at 12 + 16 = 28.
std::string fontFile(const std::vector<TestTable>& tables, uint32_t at) {
  std::string directory =
      be32(0x00010000) + be16(static_cast<uint16_t>(tables.size())) + be16(0) + be16(0) + be16(0);
  std::string data;
  size_t offset = at + 12 + 16 * tables.size();
  for (const TestTable& table : tables) {
    // A tag of another length would shift the fields after it in the 16-byte entries.
    if (table.tag.size() != 4) throw std::invalid_argument("tag " + table.tag);
    directory += table.tag + be32(0) + be32(static_cast<uint32_t>(offset + data.size())) +
                 be32(static_cast<uint32_t>(table.bytes.size()));
    data += table.bytes;
    // Pads to four bytes after the true length is recorded: a 54-byte table keeps length 54 but
    // takes up 56.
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
  patch(head, 50, be16(static_cast<uint16_t>(font.indexToLocFormat)));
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

// Gives each character its own segment, start equal to end, in the order given; bisection needs
// them ascending.
std::string cmapFormat4Table(const std::vector<std::pair<uint16_t, uint16_t>>& characters,
                             uint16_t platform, uint16_t encoding) {
  uint16_t segCount = static_cast<uint16_t>(characters.size() + 1);
  std::string ends, starts, deltas, rangeOffsets;
  for (auto [character, glyph] : characters) {
    ends += be16(character);
    starts += be16(character);
    // Deltas work modulo 65536: character 65 with glyph 3 stores 65474, and 65 + 65474 wraps to 3.
    deltas += be16(static_cast<uint16_t>(glyph - character));
    rangeOffsets += be16(0);
  }
  // Format 4 requires a last segment ending at 0xFFFF; its delta of 1 wraps that character to
  // glyph 0.
  ends += be16(0xFFFF);
  starts += be16(0xFFFF);
  deltas += be16(1);
  rangeOffsets += be16(0);
  std::string subtable = be16(4) + be16(0) + be16(0) + be16(2 * segCount) + be16(0) + be16(0) +
                         be16(0) + ends + be16(0) + starts + deltas + rangeOffsets;
  // The length is patched in once the arrays are joined: 16 + 8 * segCount, or 32 for one
  // character.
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
  // Two pairs give a length of 14 + 12 = 26. Pairs keep the caller's order, which must ascend for
  // a bisecting lookup.
  std::string kern = be16(0) + be16(1) + be16(0) + be16(static_cast<uint16_t>(14 + 6 * count)) +
                     be16(0x0001) + be16(count) + be16(0) + be16(0) + be16(0);
  for (const TestKernPair& pair : pairs)
    kern += be16(pair.left) + be16(pair.right) + be16(static_cast<uint16_t>(pair.value));
  return kern;
}

// Tags are listed in ascending order, as the format's directory wants. Every glyph gets a full
// metric, so the number of advances serves both "hhea" and "maxp".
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

namespace {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

// The glyph encoders hand be16 signed values too: it keeps their low 16 bits, two's complement.

Bytes simpleGlyph(const std::vector<Contour>& contours) {
  std::string b = be16(static_cast<int>(contours.size()));
  b += std::string(8, '\0');  // bounding box, not read
  int end = -1;
  // End points are running point indices: contours of 4 and 3 points give 3 and 6, hence the start
  // at -1.
  for (const Contour& c : contours) b += be16(end += static_cast<int>(c.size()));
  b += be16(2) + "\xB0\x01";  // two bytes of instructions, to be skipped

  std::string flags, xs, ys;
  // Deltas run on across contours, and the first point is measured from the origin.
  int px = 0, py = 0;
  // With shortBit, sameBit is the sign, set when positive; without it, sameBit means no change and
  // no bytes. So -5 stores the byte 5 with shortBit alone, and 300 stores two bytes with neither
  // bit.
  auto axis = [](int delta, uint8_t shortBit, uint8_t sameBit, std::string& out) -> uint8_t {
    if (delta == 0) return sameBit;
    if (std::abs(delta) < 256) {
      out += static_cast<char>(std::abs(delta));
      return static_cast<uint8_t>(shortBit | (delta > 0 ? sameBit : 0));
    }
    out += be16(delta);
    return 0;
  };
  for (const Contour& c : contours) {
    for (const Point& p : c) {
      uint8_t flag = p.on ? 0x01 : 0x00;
      flag |= axis(p.x - px, 0x02, 0x10, xs);
      flag |= axis(p.y - py, 0x04, 0x20, ys);
      flags += static_cast<char>(flag);
      px = p.x;
      py = p.y;
    }
  }
  for (size_t i = 0; i < flags.size();) {
    size_t run = 1;
    while (i + run < flags.size() && flags[i + run] == flags[i] && run < 256) ++run;
    // The repeat byte counts extra copies: three equal flags become the flag with 0x08, then 2.
    // Its limit of 255 caps a run at 256.
    if (run > 1) {
      b += static_cast<char>(flags[i] | 0x08);
      b += static_cast<char>(run - 1);
    } else {
      b += flags[i];
    }
    i += run;
  }
  return bytesOf(b + xs + ys);
}

Bytes compositeGlyph(const std::vector<Component>& components) {
  std::string b = be16(-1) + std::string(8, '\0');
  for (size_t i = 0; i < components.size(); ++i) {
    const Component& c = components[i];
    b += be16(c.flags | (i + 1 < components.size() ? kMore : 0)) + be16(c.glyph);
    if (c.flags & kWords) {
      b += be16(c.arg1) + be16(c.arg2);
    } else {
      b += static_cast<char>(c.arg1);
      b += static_cast<char>(c.arg2);
    }
    int scaleCount = (c.flags & kScale)      ? 1
                     : (c.flags & kXyScale)  ? 2
                     : (c.flags & kTwoByTwo) ? 4
                                             : 0;
    for (int i = 0; i < scaleCount; ++i) b += be16(c.scales[i]);
  }
  return bytesOf(b);
}

TrueTypeFont syntheticFont(const SyntheticFontDesign& design) {
  TestFont font;
  font.unitsPerEm = design.unitsPerEm;
  font.xMin = font.yMin = font.xMax = font.yMax = 0;
  font.indexToLocFormat = design.locaFormat;
  font.advances = design.advances;
  // testFontTables takes the glyph count from the advances, so there must be exactly one per
  // glyph.
  font.advances.resize(design.glyphs.size(), 0);
  font.characters.assign(design.characters.begin(), design.characters.end());
  font.kernPairs = design.kerning;
  font.hasKern = !design.kerning.empty();

  std::string glyf, loca;
  auto entry = [&] {
    uint32_t offset = static_cast<uint32_t>(glyf.size());
    // Format 0 stores half the offset, so glyphs are padded to even sizes below: sizes 13 and 20
    // give entries 0, 7 and 17.
    loca += design.locaFormat == 0 ? be16(static_cast<uint16_t>(offset / 2)) : be32(offset);
  };
  for (const Bytes& g : design.glyphs) {
    entry();
    glyf.append(g.begin(), g.end());
    if (design.locaFormat == 0 && glyf.size() % 2) glyf += '\0';
  }
  // Closes the last glyph, as a glyph's length is the gap between two entries.
  entry();
  std::vector<TestTable> tables = testFontTables(font);
  replaceTable(tables, "glyf", glyf);
  replaceTable(tables, "loca", loca);

  Result<TrueTypeFont> parsed = parseTrueType(bytesOf(fontFile(tables)));
  if (!parsed) throw std::logic_error("synthetic font does not parse: " + parsed.error().text);
  return std::move(*parsed);
}
