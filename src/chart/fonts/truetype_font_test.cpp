/*
 * Builds small fonts in memory, breaks one rule at a time and compares the parser's exact answer,
 * then checks the character, advance and kerning lookups on fonts that parse. Helpers swap, patch
 * or drop a table and rebuild the file, so the directory stays consistent with the changed bytes
 * unless a case patches the finished file. Several cases index the table list by position and rely
 * on its order: cmap, head, hhea, hmtx, kern, maxp. The last test cuts and damages a good font at
 * every byte.
 */
#include "chart/fonts/truetype_font.h"

#include <gtest/gtest.h>

#include <tuple>

#include "chart/fonts/test_font.h"

namespace {

// Cases spell out only the detail behind these prefixes, so a change of wording in the prefix is
// made once here.
const std::string kInvalid = "truetype: invalid TrueType format: ";
const std::string kUnsupported = "truetype: unsupported TrueType feature: ";

Result<TrueTypeFont> parse(const std::string& file) {
  return parseTrueType(std::vector<uint8_t>(file.begin(), file.end()));
}

// Folds success and failure into one string, so that a case table can hold both kinds of
// expectation in one column.
std::string outcome(const std::string& file) {
  Result<TrueTypeFont> font = parse(file);
  return font ? "ok" : font.error().text;
}

// The file is laid out afresh after the swap, so the record carries the new length and only the
// table's content is wrong. A tag the font lacks is added.
std::string withTable(const std::string& tag, std::string bytes, const TestFont& font = {}) {
  std::vector<TestTable> tables = testFontTables(font);
  replaceTable(tables, tag, std::move(bytes));
  return fontFile(tables);
}

// The offset counts from the start of the table, not of the file. A tag that matches no table
// leaves the font unchanged.
std::string withPatch(const std::string& tag, size_t offset, const std::string& bytes,
                      const TestFont& font = {}) {
  std::vector<TestTable> tables = testFontTables(font);
  for (TestTable& table : tables) {
    if (table.tag == tag) patch(table.bytes, offset, bytes);
  }
  return fontFile(tables);
}

// Both the record and the bytes go, and the table count drops with them.
std::string withoutTable(const std::string& tag) {
  std::vector<TestTable> tables = testFontTables({});
  std::erase_if(tables, [&](const TestTable& table) { return table.tag == tag; });
  return fontFile(tables);
}

/// A collection header with the given font offsets, followed by `rest`.
std::string collection(uint32_t version, uint32_t numFonts, const std::vector<uint32_t>& offsets,
                       const std::string& rest) {
  // The count is written as given and not taken from the list, so a case can claim more fonts than
  // it has offsets. With one offset the header is 12 + 4 = 16 bytes long, which is why a font
  // behind it is built to stand at 16.
  std::string header = "ttcf" + be32(version) + be32(numFonts);
  for (uint32_t offset : offsets) header += be32(offset);
  return header + rest;
}

/// The subtable part of a one-record cmap.
std::string subtableOf(const std::string& cmap) { return cmap.substr(12); }

/// A "cmap" of several encoding records, each with its own subtable.
std::string cmapWithRecords(
    const std::vector<std::tuple<uint16_t, uint16_t, std::string>>& records) {
  std::string head = be16(0) + be16(static_cast<uint16_t>(records.size()));
  std::string subtables;
  // Subtable offsets count from the start of the cmap: 4 bytes of header and 8 per record. With
  // two records the first subtable starts at 20 and the second at 20 plus the first one's size.
  uint32_t offset = static_cast<uint32_t>(4 + 8 * records.size());
  for (const auto& [platform, encoding, subtable] : records) {
    head +=
        be16(platform) + be16(encoding) + be32(offset + static_cast<uint32_t>(subtables.size()));
    subtables += subtable;
  }
  return head + subtables;
}

// The good subtable maps "A" to glyph 1. The format 6 one is refused by its format number, so
// placing it in a record shows from the outcome whether that record was chosen.
const std::string kGoodFormat4 = subtableOf(cmapFormat4Table({{'A', 1}}));
const std::string kFormat6 = be16(6) + be16(10) + be16(0) + be16(0) + be16(0);

struct ParseCase {
  const char* name;
  std::string file;
  std::string expected;
};

// Cases follow the parser's order: file header and collection, table directory, head, maxp, cmap,
// kern, hhea, hmtx. Each starts from a good font, so the named defect is the only reason for its
// message.
std::vector<ParseCase> parseCases() {
  std::string good = testFontFile({});
  std::string twoTables = good.substr(0, 12);  // claims six tables, holds no records
  std::string wrapping = good;
  // Record 1 starts at byte 28 and its offset field at 36; the eight bytes written there replace
  // both offset and length. The true sum is 0x100000010, and the message shows its low 32 bits,
  // 16.
  patch(wrapping, 12 + 16 * 1 + 8, be32(0xFFFFFFF0) + be32(0x20));  // "head" record
  std::string headPastEnd = good;
  // 256 + 65536 = 65792, a sum that needs no wrapping to lie past the end.
  patch(headPastEnd, 12 + 16 * 1 + 8, be32(0x100) + be32(0x10000));
  std::vector<TestTable> withName = testFontTables({});
  withName.push_back({"name", "names"});
  std::string namePastEnd = fontFile(withName);
  // The added table is the seventh, so its record has index 6. Only its offset is changed, and the
  // font must still parse because the parser skips records with this tag.
  patch(namePastEnd, 12 + 16 * 6 + 8, be32(0xFFFFFF00));
  std::string format12 = subtableOf(cmapFormat12Table({{'A', 'C', 1}}));

  // Some neighbouring cases mark a boundary. A bare collection header is 16 bytes long, so offset
  // 16 is the very end and gives "too short", while 17 gives "bad offset". The kern length case
  // claims three pairs, 14 + 6 * 3 = 32 bytes, where the table holds two. Four glyphs with two
  // long metrics need 12 bytes of hmtx, so the full 16 are refused just as a short table is.
  std::vector<ParseCase> cases = {
      {"empty", "", kInvalid + "TTF data is too short"},
      {"eleven bytes", good.substr(0, 11), kInvalid + "TTF data is too short"},
      {"OpenType with PostScript outlines", "OTTO" + good.substr(4), kInvalid + "bad TTF version"},
      {"table directory past the end", twoTables, kInvalid + "TTF data is too short"},
      {"collection version", collection(0x00020000, 1, {16}, good), kInvalid + "bad TTC version"},
      {"collection without fonts", collection(0x00010000, 0, {}, good),
       kInvalid + "bad number of TTC fonts"},
      {"collection offsets past the end", collection(0x00010000, 2, {16}, ""),
       kInvalid + "TTC offset table is too short"},
      {"collection offset 0", collection(0x00010000, 1, {0}, good), kInvalid + "bad TTC offset"},
      {"collection offset past the end", collection(0x00010000, 1, {17}, ""),
       kInvalid + "bad TTC offset"},
      {"collection font at the very end", collection(0x00010000, 1, {16}, ""),
       kInvalid + "TTF data is too short"},
      {"collection in a collection",
       collection(0x00010000, 1, {16}, collection(0x00010000, 1, {16}, "")),
       kInvalid + "recursive TTC"},
      {"collection of an OpenType font", collection(0x00010000, 1, {16}, "OTTO" + good.substr(4)),
       kInvalid + "bad TTF version"},
      {"collection of a good font",
       collection(0x00010000, 1, {16}, fontFile(testFontTables({}), 16)), "ok"},
      {"table past the end, sum wrapping", wrapping, kInvalid + "offset + length too large: 16"},
      {"table past the end", headPastEnd, kInvalid + "offset + length too large: 65792"},
      {"unchecked table past the end is skipped", namePastEnd, "ok"},
      {"head missing", withoutTable("head"), kInvalid + "bad head length: 0"},
      {"head short", withTable("head", headTable({}).substr(0, 53)),
       kInvalid + "bad head length: 53"},
      {"indexToLocFormat 2", withPatch("head", 50, be16(2)), kInvalid + "bad indexToLocFormat: 2"},
      {"indexToLocFormat -1", withPatch("head", 50, be16(0xFFFF)),
       kInvalid + "bad indexToLocFormat: 65535"},
      {"maxp version 0.5", withTable("maxp", maxpTable(4).substr(0, 6)),
       kInvalid + "bad maxp length: 6"},
      {"cmap missing", withoutTable("cmap"), kInvalid + "cmap too short"},
      {"cmap records past the table",
       withTable("cmap", be16(0) + be16(2) + be16(3) + be16(1) + be32(20)),
       kInvalid + "cmap too short"},
      {"cmap without usable encoding", withTable("cmap", cmapWithRecords({{1, 0, kGoodFormat4}})),
       kUnsupported + "cmap encoding"},
      {"cmap subtable offset 0", withPatch("cmap", 8, be32(0)), kInvalid + "bad cmap offset"},
      {"cmap subtable offset past the table", withPatch("cmap", 8, be32(0x10000)),
       kInvalid + "bad cmap offset"},
      {"cmap format 6", withTable("cmap", cmapWithRecords({{3, 1, kFormat6}})),
       kUnsupported + "cmap format: 6"},
      {"format 4 language", withPatch("cmap", 12 + 4, be16(1)), kUnsupported + "language: 1"},
      {"format 4 odd segCountX2", withPatch("cmap", 12 + 6, be16(7)),
       kInvalid + "bad segCountX2: 7"},
      {"format 12 reserved field",
       withTable("cmap", cmapWithRecords({{3, 10, be16(12) + be16(1) + format12.substr(4)}})),
       kInvalid + "cmap format: 00 0c 00 01"},
      {"format 12 language",
       withTable(
           "cmap",
           cmapWithRecords({{3, 10, format12.substr(0, 8) + be32(0x10000) + format12.substr(12)}})),
       kUnsupported + "language: 65536"},
      {"format 12 length",
       withTable("cmap",
                 cmapWithRecords({{3, 10, format12.substr(0, 4) + be32(40) + format12.substr(8)}})),
       kInvalid + "inconsistent cmap length"},
      {"kern short", withTable("kern", kernTable({}).substr(0, 17)),
       kInvalid + "kern data too short"},
      {"kern version", withPatch("kern", 0, be16(1)), kUnsupported + "kern version: 1"},
      {"kern with two subtables", withPatch("kern", 2, be16(2)), kUnsupported + "kern nTables: 2"},
      {"kern vertical", withPatch("kern", 8, be16(0x8001)), kUnsupported + "kern coverage: 0x8001"},
      {"kern format 2", withPatch("kern", 8, be16(0x0201)), kUnsupported + "kern coverage: 0x0201"},
      {"kern length", withPatch("kern", 6, be16(14 + 6 * 3)), kInvalid + "bad kern table length"},
      {"kern absent", withoutTable("kern"), "ok"},
      {"hhea missing", withoutTable("hhea"), kInvalid + "bad hhea length: 0"},
      {"hhea long", withTable("hhea", hheaTable(4) + "xx"), kInvalid + "bad hhea length: 38"},
      {"hmtx short", withTable("hmtx", hmtxTable({500, 500, 600})),
       kInvalid + "bad hmtx length: 12"},
      {"hmtx with short metrics", withPatch("hhea", 34, be16(2)), kInvalid + "bad hmtx length: 16"},
  };
  {
    // Two long metrics and two advance-only entries: 4 * 2 + 2 * 2 bytes.
    std::vector<TestTable> tables = testFontTables({});
    // Table 2 is hhea, and byte 34 holds its number of long metrics.
    patch(tables[2].bytes, 34, be16(2));
    replaceTable(tables, "hmtx", hmtxTable({500, 500}) + be16(0) + be16(0));
    cases.push_back({"hmtx with short metrics, right length", fontFile(tables), "ok"});
  }
  {
    // More long metrics than glyphs: the short part has a negative length, 4 * 5 - 2 * 1.
    std::vector<TestTable> tables = testFontTables({});
    patch(tables[2].bytes, 34, be16(5));
    // The content does not matter here; only the length of 18 is checked.
    replaceTable(tables, "hmtx", std::string(18, '\0'));
    cases.push_back({"more long metrics than glyphs", fontFile(tables), "ok"});
  }
  {
    std::vector<TestTable> tables = testFontTables({});
    // The broken table is 9 bytes long and comes first, so the font parses only if the good record
    // behind it takes its place.
    tables.insert(tables.begin(), {"head", "too short"});
    cases.push_back({"later record replaces earlier", fontFile(tables), "ok"});
    tables = testFontTables({});
    // The same pair the other way round. The reported length is 9, since padding in the file is
    // not part of a table's length.
    tables.push_back({"head", "too short"});
    cases.push_back(
        {"later record replaces earlier, bad", fontFile(tables), kInvalid + "bad head length: 9"});
  }
  return cases;
}

TEST(ParseTrueType, RefusesEachBrokenRuleWithItsMessage) {
  for (const ParseCase& test : parseCases()) {
    // Names the case in a failure, as all cases share one expectation.
    SCOPED_TRACE(test.name);
    EXPECT_EQ(outcome(test.file), test.expected);
  }
}

// Several tables are broken together and mended one at a time in the order the parser checks them,
// so each step must reveal exactly the next message. Swapping two checks in the parser fails here
// even if every single-defect case still passes.
TEST(ParseTrueType, ReportsTheFirstFailingCheckInOrder) {
  TestFont zeroEm;
  // This defect sits in head, the first table read, yet must be reported last.
  zeroEm.unitsPerEm = 0;
  std::vector<TestTable> tables = testFontTables(zeroEm);
  replaceTable(tables, "maxp", "short");
  replaceTable(tables, "kern", "short");
  replaceTable(tables, "hhea", "short");
  EXPECT_EQ(outcome(fontFile(tables)), kInvalid + "bad maxp length: 5");
  replaceTable(tables, "maxp", maxpTable(4));
  replaceTable(tables, "cmap", "");
  EXPECT_EQ(outcome(fontFile(tables)), kInvalid + "cmap too short");
  // A map without characters holds just the closing segment, which is enough to pass the cmap
  // checks.
  replaceTable(tables, "cmap", cmapFormat4Table({}));
  EXPECT_EQ(outcome(fontFile(tables)), kInvalid + "kern data too short");
  replaceTable(tables, "kern", kernTable({}));
  EXPECT_EQ(outcome(fontFile(tables)), kInvalid + "bad hhea length: 5");
  replaceTable(tables, "hhea", hheaTable(4));
  // Only a font that passes every format rule is refused for what it cannot measure.
  EXPECT_EQ(outcome(fontFile(tables)), kInvalid + "bad unitsPerEm: 0");
}

TEST(ParseTrueType, ChoosesTheCharacterMapByEncodingRecord) {
  struct Case {
    const char* name;
    std::vector<std::tuple<uint16_t, uint16_t, std::string>> records;
    std::string expected;
  };
  // The rule these cases pin down: platform 0 with encoding 3 ends the search at its first record,
  // wherever that stands; otherwise the last usable platform 3 record is taken. The choice is made
  // before the format is looked at, so a chosen record with a bad format is refused even when a
  // good one stands beside it. A format 4 subtable is also accepted under encoding 10.
  const std::vector<Case> cases = {
      {"last Windows record wins", {{3, 1, kFormat6}, {3, 10, kGoodFormat4}}, "ok"},
      {"last Windows record wins, bad",
       {{3, 1, kGoodFormat4}, {3, 0, kFormat6}},
       kUnsupported + "cmap format: 6"},
      {"Unicode full repertoire wins at once", {{0, 3, kGoodFormat4}, {3, 1, kFormat6}}, "ok"},
      {"Unicode full repertoire wins from behind", {{3, 1, kFormat6}, {0, 3, kGoodFormat4}}, "ok"},
      {"first Unicode full repertoire record",
       {{0, 3, kFormat6}, {0, 3, kGoodFormat4}},
       kUnsupported + "cmap format: 6"},
      {"other Unicode encodings are skipped", {{0, 4, kFormat6}, {3, 1, kGoodFormat4}}, "ok"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(outcome(withTable("cmap", cmapWithRecords(test.records))), test.expected);
  }
}

/// Format 4 with one range-offset segment 0x20-0x22 over the glyph index array {5, 0, 7} and
/// delta 1, then the closing segment; `arrayEntries` of the array are kept.
std::string rangeOffsetCmap(size_t arrayEntries) {
  // The fields run: format, length, language, twice the segment count, three search fields, end
  // codes, padding, start codes, deltas, range offsets. The length is left 0, which the parser
  // accepts for this format. The range offset 4 counts from its own position, so it steps over
  // itself and the closing segment's entry and lands on the array.
  std::string subtable = be16(4) + be16(0) + be16(0) + be16(4) + be16(0) + be16(0) + be16(0) +
                         be16(0x22) + be16(0xFFFF) + be16(0) + be16(0x20) + be16(0xFFFF) + be16(1) +
                         be16(1) + be16(4) + be16(0);
  std::string array = be16(5) + be16(0) + be16(7);
  // Keeping two entries leaves 0x20 and 0x21 readable and puts the entry for 0x22 past the table.
  return be16(0) + be16(1) + be16(3) + be16(1) + be32(12) + subtable +
         array.substr(0, 2 * arrayEntries);
}

// These fonts satisfy the format checks, but a lookup in them would read past a table or divide by
// zero. Each limit is hit from just outside where that is cheap: one array entry, one byte or one
// kerning value too few.
TEST(ParseTrueType, RefusesWhatCannotBeMeasured) {
  TestFont zeroEm;
  zeroEm.unitsPerEm = 0;
  // Two groups, so dropping the final byte cuts into the second while the group count still claims
  // both.
  std::string format12 = subtableOf(cmapFormat12Table({{'A', 'C', 1}, {'a', 'c', 1}}));
  // Dropping two bytes removes the last pair's value but leaves the stated subtable length as it
  // was, so the earlier length check still passes.
  std::string kernPastTable = kernTable({{1, 2, -50}, {2, 1, -40}});
  const std::vector<ParseCase> cases = {
      {"units per em 0", testFontFile(zeroEm), kInvalid + "bad unitsPerEm: 0"},
      {"segments past cmap", withPatch("cmap", 12 + 6, be16(40)),
       kInvalid + "cmap segments run past the cmap table"},
      {"glyph index array past cmap", withTable("cmap", rangeOffsetCmap(2)),
       kInvalid + "cmap glyph index array runs past the cmap table"},
      {"glyph index array inside cmap", withTable("cmap", rangeOffsetCmap(3)), "ok"},
      {"format 12 groups past cmap",
       withTable("cmap", cmapWithRecords({{3, 10, format12.substr(0, format12.size() - 1)}})),
       kInvalid + "cmap groups run past the cmap table"},
      {"format 4 header past cmap",
       withTable("cmap", cmapWithRecords({{3, 1, kGoodFormat4.substr(0, 8)}})),
       kInvalid + "cmap subtable header runs past the cmap table"},
      {"format field past cmap", withTable("cmap", cmapWithRecords({{3, 1, std::string(1, '\0')}})),
       kInvalid + "cmap subtable header runs past the cmap table"},
      {"kern pairs past kern", withTable("kern", kernPastTable.substr(0, kernPastTable.size() - 2)),
       kInvalid + "kern pairs run past the kern table"},
      {"no long metric for the glyphs",
       [] {
         std::vector<TestTable> tables = testFontTables({});
         // With no long metrics, four glyphs call for 2 * 4 = 8 bytes of hmtx. The table gets just
         // that, so the length check passes and the later refusal is the one seen.
         patch(tables[2].bytes, 34, be16(0));
         replaceTable(tables, "hmtx", std::string(8, '\0'));
         return fontFile(tables);
       }(),
       kInvalid + "bad numberOfHMetrics: 0 for 4 glyphs"},
  };
  for (const ParseCase& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(outcome(test.file), test.expected);
  }
}

TEST(ParseTrueType, ReadsHeaderFieldsAndTableLocations) {
  TestFont design;
  design.unitsPerEm = 2048;
  // Each bound differs from the others, so two fields read from swapped positions would show.
  design.xMin = -1000, design.yMin = -500, design.xMax = 2000, design.yMax = 1500;
  std::vector<TestTable> tables = testFontTables(design);
  // Table 1 is head, and byte 50 holds the loca format.
  patch(tables[1].bytes, 50, be16(1));
  tables.push_back({"glyf", "glyph data"});
  tables.push_back({"loca", std::string(10, '\0')});
  Result<TrueTypeFont> font = parse(fontFile(tables));
  ASSERT_TRUE(font) << font.error().text;
  EXPECT_EQ(font->unitsPerEm, 2048);
  EXPECT_EQ(std::make_tuple(font->xMin, font->yMin, font->xMax, font->yMax),
            std::make_tuple(-1000, -500, 2000, 1500));
  EXPECT_EQ(font->indexToLocFormat, 1);
  EXPECT_EQ(font->numGlyphs, 4);
  EXPECT_EQ(font->numLongHorMetrics, 4);
  // The location counts from the start of the file's bytes. The text is 10 bytes long and padded
  // to 12 in the file, so reading back exactly the text shows that padding is left out.
  std::string glyf(font->data.begin() + font->glyf.offset,
                   font->data.begin() + font->glyf.offset + font->glyf.length);
  EXPECT_EQ(glyf, "glyph data");
  EXPECT_EQ(font->loca.length, 10u);

  // The plain test font has neither glyf nor loca, and here no kern either: absent optional tables
  // must give empty locations and no error.
  Result<TrueTypeFont> bare = parse(withoutTable("kern"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->glyf.length, 0u);
  EXPECT_EQ(bare->kernPairs.length, 0u);
}

TEST(GlyphIndex, MapsThroughFormat4Deltas) {
  Result<TrueTypeFont> font = parse(testFontFile({}));
  ASSERT_TRUE(font);
  EXPECT_EQ(glyphIndex(*font, 'A'), 1);
  EXPECT_EQ(glyphIndex(*font, 'V'), 2);
  EXPECT_EQ(glyphIndex(*font, 'a'), 3);
  // These probe the gaps: below the first segment, right after "A", right before "V", right after
  // "a", inside the closing segment, and beyond the 16 bits this format can express.
  for (char32_t unmapped : {U'\0', U'B', U'U', U'b', U'\uFFFF', U'\U0001F600'})
    EXPECT_EQ(glyphIndex(*font, unmapped), 0) << uint32_t{unmapped};
}

TEST(GlyphIndex, MapsThroughTheGlyphIndexArray) {
  Result<TrueTypeFont> font = parse(withTable("cmap", rangeOffsetCmap(3)));
  // The array is {5, 0, 7} with delta 1, so the lookups below expect 5 + 1 = 6 and 7 + 1 = 8, and
  // 0 for the codes on either side of the segment.
  ASSERT_TRUE(font) << font.error().text;
  EXPECT_EQ(glyphIndex(*font, 0x1F), 0);
  EXPECT_EQ(glyphIndex(*font, 0x20), 6);
  EXPECT_EQ(glyphIndex(*font, 0x21), 0);  // a 0 entry stays 0, the delta notwithstanding
  EXPECT_EQ(glyphIndex(*font, 0x22), 8);
  EXPECT_EQ(glyphIndex(*font, 0x23), 0);
}

TEST(GlyphIndex, MapsThroughFormat12Groups) {
  // A glyph is the group's first glyph plus the distance from its first character: "C" gives 1 + 2
  // = 3, and 0x1F601 gives 3 + 1 = 4. The last group starts at 0xFFFF so that its second character
  // would need glyph 0x10000.
  Result<TrueTypeFont> font = parse(withTable(
      "cmap",
      cmapFormat12Table({{'A', 'C', 1}, {0x1F600, 0x1F601, 3}, {0x20000, 0x20001, 0xFFFF}})));
  ASSERT_TRUE(font) << font.error().text;
  EXPECT_EQ(glyphIndex(*font, '@'), 0);
  EXPECT_EQ(glyphIndex(*font, 'A'), 1);
  EXPECT_EQ(glyphIndex(*font, 'C'), 3);
  EXPECT_EQ(glyphIndex(*font, 'D'), 0);
  // The font has four glyphs, 0 to 3, so this result lies past them: the character lookup does not
  // limit what it returns to the glyph count.
  EXPECT_EQ(glyphIndex(*font, 0x1F601), 4);
  EXPECT_EQ(glyphIndex(*font, 0x20000), 0xFFFF);
  EXPECT_EQ(glyphIndex(*font, 0x20001), 0);  // past the 16-bit glyph numbers
  EXPECT_EQ(glyphIndex(*font, 0x10FFFF), 0);
}

TEST(AdvanceWidth, TakesLongShortAndMissingGlyphs) {
  std::vector<TestTable> tables = testFontTables({});
  patch(tables[2].bytes, 34, be16(2));
  // Two long metrics and two 2-byte entries make the required 12 bytes. The values 11 and 22
  // differ from both advances, so reading a short entry as an advance would be noticed.
  replaceTable(tables, "hmtx", hmtxTable({300, 400}) + be16(11) + be16(22));
  Result<TrueTypeFont> font = parse(fontFile(tables));
  ASSERT_TRUE(font) << font.error().text;
  EXPECT_EQ(advanceWidth(*font, 0), 300);
  EXPECT_EQ(advanceWidth(*font, 1), 400);
  EXPECT_EQ(advanceWidth(*font, 2), 400);  // advance-only glyphs take the last long entry's
  EXPECT_EQ(advanceWidth(*font, 3), 400);
  // The first number past the glyph count, then the largest possible one.
  EXPECT_EQ(advanceWidth(*font, 4), 0);
  EXPECT_EQ(advanceWidth(*font, 0xFFFF), 0);
}

TEST(Kerning, FindsPairsByUnsignedKey) {
  TestFont design;
  // The pairs ascend when left and right are taken together as one unsigned 32-bit key. From
  // 0x8000 on the top bit is set, so a search comparing signed keys would expect those pairs first
  // and miss some. The last value is the lowest a 16-bit kerning can hold.
  design.kernPairs = {{1, 2, -50},         {2, 1, 40},      {2, 3, -1},
                      {0x7FFF, 0xFFFF, 7}, {0x8000, 0, -7}, {0xFFFF, 0xFFFF, -32768}};
  Result<TrueTypeFont> font = parse(testFontFile(design));
  ASSERT_TRUE(font) << font.error().text;
  for (const TestKernPair& pair : design.kernPairs)
    EXPECT_EQ(kerning(*font, pair.left, pair.right), pair.value) << pair.left << "," << pair.right;
  // Misses at different places of the sorted list: between two pairs with the same left glyph,
  // twice before the first pair, and between the last two.
  EXPECT_EQ(kerning(*font, 2, 2), 0);
  EXPECT_EQ(kerning(*font, 1, 1), 0);
  EXPECT_EQ(kerning(*font, 0, 0), 0);
  EXPECT_EQ(kerning(*font, 0x8000, 1), 0);

  Result<TrueTypeFont> unkerned = parse(withoutTable("kern"));
  ASSERT_TRUE(unkerned);
  EXPECT_EQ(kerning(*unkerned, 1, 2), 0);
}

TEST(ParseTrueType, SurvivesEveryTruncationAndByteDamage) {
  std::string good = testFontFile({});
  // Stops one byte short of the full file. The last table, maxp, is 32 bytes long and needs no
  // padding, so even the loss of the final byte pushes a checked table past the end.
  for (size_t length = 0; length < good.size(); ++length) {
    std::string text = outcome(good.substr(0, length));
    EXPECT_TRUE(text.starts_with(kInvalid)) << length << ": " << text;
  }
  // Damage every byte in turn with a few values; whatever parses must answer lookups.
  for (size_t at = 0; at < good.size(); ++at) {
    // The values cover zero, one, the largest positive signed byte, the top bit alone and all bits
    // set.
    for (char value : {'\x00', '\x01', '\x7F', '\x80', '\xFF'}) {
      // A fresh copy each time, so that exactly one byte is damaged.
      std::string damaged = good;
      damaged[at] = value;
      Result<TrueTypeFont> font = parse(damaged);
      if (!font) {
        // Damage can also make a font look like one with an unsupported feature, so only the
        // prefix common to both kinds of message is required.
        EXPECT_TRUE(font.error().text.starts_with("truetype: ")) << font.error().text;
        continue;
      }
      // The results are dropped because a damaged font may rightly give other numbers; what counts
      // is that each call returns.
      for (char32_t c = 0; c < 0x100; ++c) (void)glyphIndex(*font, c);
      // Runs past the four glyphs the undamaged font has.
      for (uint32_t glyph = 0; glyph < 8; ++glyph) {
        (void)advanceWidth(*font, static_cast<uint16_t>(glyph));
        (void)kerning(*font, static_cast<uint16_t>(glyph), 2);
      }
    }
  }
}

}  // namespace
