#pragma once
// Small TrueType fonts built in code for tests: table writers, a table-directory writer, and
// glyphs encoded the way font tools encode them.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chart/fonts/truetype_font.h"

std::string be16(uint16_t value);
std::string be32(uint32_t value);

struct TestTable {
  std::string tag;
  std::string bytes;
};

/// A font file: the offset table, one record per table in the given order, then the tables'
/// bytes, each padded to 4 bytes. Table offsets count from `at`, where the font will stand in
/// its file (a collection puts it behind its header).
std::string fontFile(const std::vector<TestTable>& tables, uint32_t at = 0);

struct TestKernPair {
  uint16_t left, right;
  int16_t value;
};

/// What a well-formed test font holds; tests change single tables to break it.
struct TestFont {
  uint16_t unitsPerEm = 1000;
  int16_t xMin = -100, yMin = -300, xMax = 1100, yMax = 900;
  int16_t indexToLocFormat = 0;
  std::vector<uint16_t> advances = {500, 500, 600, 700};  ///< one per glyph, all long metrics
  std::vector<std::pair<uint16_t, uint16_t>> characters = {{'A', 1}, {'V', 2}, {'a', 3}};
  std::vector<TestKernPair> kernPairs = {{1, 2, -50}, {2, 1, -40}};
  bool hasKern = true;
};

std::string headTable(const TestFont& font);
std::string maxpTable(uint16_t numGlyphs);
std::string hheaTable(uint16_t numberOfHMetrics);
std::string hmtxTable(const std::vector<uint16_t>& advances);
/// Format 4, one segment per character (delta-mapped) plus the closing 0xFFFF segment, behind
/// one encoding record of the platform and encoding.
std::string cmapFormat4Table(const std::vector<std::pair<uint16_t, uint16_t>>& characters,
                             uint16_t platform = 3, uint16_t encoding = 1);
struct TestGroup {
  uint32_t startCode, endCode, startGlyph;
};
std::string cmapFormat12Table(const std::vector<TestGroup>& groups);
std::string kernTable(const std::vector<TestKernPair>& pairs);

/// The tables of the font in directory order: cmap, head, hhea, hmtx, kern (when present), maxp.
std::vector<TestTable> testFontTables(const TestFont& font);
std::string testFontFile(const TestFont& font);

/// Replaces the bytes of the table with the tag (adding it when missing).
void replaceTable(std::vector<TestTable>& tables, const std::string& tag, std::string bytes);
/// Overwrites bytes inside a text at an offset.
void patch(std::string& bytes, size_t offset, const std::string& replacement);

using Bytes = std::vector<uint8_t>;

struct Point {
  int x, y;
  bool on;
};
using Contour = std::vector<Point>;

/// Encodes a simple glyph compactly, the way font tools do: short and same-as-previous
/// coordinates where they fit, runs of equal flags folded with the repeat bit.
Bytes simpleGlyph(const std::vector<Contour>& contours);

inline constexpr uint16_t kWords = 0x0001, kXy = 0x0002, kScale = 0x0008, kMore = 0x0020,
                          kXyScale = 0x0040, kTwoByTwo = 0x0080;

struct Component {
  uint16_t flags;
  uint16_t glyph;
  int arg1 = 0, arg2 = 0;
  std::array<int, 4> scales = {};  // F2Dot14 raw values, as many as the flags call for
};

Bytes compositeGlyph(const std::vector<Component>& components);

struct SyntheticFontDesign {
  std::vector<Bytes> glyphs;
  int16_t locaFormat = 1;
  uint16_t unitsPerEm = 2048;
  std::vector<uint16_t> advances = {};                         // by glyph; missing ones are 0
  std::vector<std::pair<char16_t, uint16_t>> characters = {};  // character, glyph; ascending
  std::vector<TestKernPair> kerning = {};                      // ascending by pair
};

/// The parsed font file of the glyphs ("glyf" and "loca" added to the test font's tables),
/// with a long metric for every glyph and a zero bounding box. Throws when it does not parse.
TrueTypeFont syntheticFont(const SyntheticFontDesign& design);
