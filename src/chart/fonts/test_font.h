#pragma once
// Small TrueType fonts built in code for tests: table writers and a table-directory writer.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
