// The whole program on hostile input: logs of noise, of one huge line, of a million restarts
// and of extreme ticks, and font files that are empty, cut short or damaged. Every run ends
// with its expected output, or with one clear line on standard error and status 2; none
// crashes, hangs or reports a failure as a success.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/fonts/test_font.h"
#include "tally/line_classifier.h"
#include "tally/tally.h"
#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kFontFile = "NimbusRomNo9L-Regu.ttf";
const std::string kParseFailure = "ppm: error: Failed to parse font file: truetype: ";
/// Records in windows 0 and 1: one progress line while reading, two listing lines after.
const std::string kSmallLog = "0,a\n60000000000,b\n";
const std::string kSmallLogProgress = "ppm=1\n";
const std::string kSmallLogListing = "0, 1\n1, 1\n";

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

uint16_t read16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 |
                               static_cast<uint8_t>(bytes[at + 1]));
}

uint32_t read32(std::string_view bytes, size_t at) {
  return uint32_t{read16(bytes, at)} << 16 | read16(bytes, at + 2);
}

void write16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}

void write32(std::string& bytes, size_t at, uint32_t value) {
  write16(bytes, at, static_cast<uint16_t>(value >> 16));
  write16(bytes, at + 2, static_cast<uint16_t>(value & 0xFFFF));
}

/// The run wrote ppm.png, a 384 x 384 truecolour PNG file that libpng reads whole.
void expectChart(const fs::path& work) {
  fs::path file = work / "ppm.png";
  ASSERT_TRUE(fs::exists(file));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << image.message;
  EXPECT_EQ(image.width, 384u);
  EXPECT_EQ(image.height, 384u);
  EXPECT_EQ(image.format, PNG_FORMAT_RGB);
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
}

/// A working directory for one run: the log, and a font directory named by PPM_FONT_PATH when
/// a test puts a font there.
struct Workplace {
  TemporaryDirectory work;
  fs::path log = work.path() / "replay.log";
  fs::path fonts = work.path() / "fonts";
  bool ownFont = false;

  void writeFont(const std::string& bytes) {
    fs::create_directories(fonts);
    writeFile(fonts / kFontFile, bytes);
    ownFont = true;
  }

  ToolOutcome run() {
    ToolInvocation invocation{.arguments = {"replay.log"}, .workingDirectory = work.path()};
    if (ownFont) invocation.environment["PPM_FONT_PATH"] = fonts.string();
    return runToolProcess(invocation);
  }
};

/// The run succeeded with exactly this standard output and nothing on standard error.
void expectCompleteRun(const ToolOutcome& outcome, const std::string& output,
                       const Workplace& place) {
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.standardOutput, output);
  expectChart(place.work.path());
}

std::string realFont() { return readFile(builtTool().parent_path() / "fonts" / kFontFile); }

struct TableRecord {
  std::string tag;
  size_t recordAt;  ///< where the record stands in the file
  uint32_t offset, length;
};

std::vector<TableRecord> tableDirectory(std::string_view font) {
  std::vector<TableRecord> tables;
  uint16_t count = read16(font, 4);
  for (size_t i = 0; i < count; ++i) {
    size_t at = 12 + 16 * i;
    tables.push_back(
        {std::string(font.substr(at, 4)), at, read32(font, at + 8), read32(font, at + 12)});
  }
  return tables;
}

TableRecord table(const std::vector<TableRecord>& tables, std::string_view tag) {
  for (const TableRecord& record : tables)
    if (record.tag == tag) return record;
  throw std::runtime_error("the real font has no " + std::string(tag) + " table");
}

/// Where the character map's chosen subtable starts in the file: the first Unicode
/// full-repertoire record, else the last Windows Unicode or symbol record.
size_t chosenCmapSubtable(std::string_view font, const TableRecord& cmap) {
  std::optional<uint32_t> chosen;
  for (size_t i = 0; i < read16(font, cmap.offset + 2); ++i) {
    size_t record = cmap.offset + 4 + 8 * i;
    uint16_t platform = read16(font, record), encoding = read16(font, record + 2);
    if (platform == 0 && encoding == 3) {
      chosen = read32(font, record + 4);
      break;
    }
    if (platform == 3 && (encoding == 0 || encoding == 1 || encoding == 10))
      chosen = read32(font, record + 4);
  }
  if (!chosen) throw std::runtime_error("the real font has no usable character map");
  return cmap.offset + *chosen;
}

// Logs.

/// The output that the tally gives for the log, line by line as the tool reads it.
std::string tallyOutput(std::string_view log) {
  std::string output;
  LineSink out = [&](std::string_view text) { output += text; };
  Tally tally;
  for (size_t end; (end = log.find('\n')) != std::string_view::npos; log.remove_prefix(end + 1)) {
    LineOutcome outcome = classifyLine(log.substr(0, end + 1), out);
    if (outcome.kind == LineKind::restart) rebase(tally);
    if (outcome.kind == LineKind::record) countRecord(tally, outcome.tick, out);
  }
  (void)listTally(tally, out);
  return output;
}

// Bytes of every value, NUL and line feeds included, read through the tool's file reader and
// written through its standard output: the same text as the tally gives on the same lines.
TEST(BadInput, BinaryNoiseLog) {
  std::mt19937_64 random(20240611);
  std::string noise(2'000'000, '\0');
  for (char& byte : noise) byte = static_cast<char>(random() & 0xFF);
  noise += "\n60000000000,after the noise\n";
  Workplace place;
  writeFile(place.log, noise);
  std::string expected = tallyOutput(noise);
  ASSERT_NE(expected.find("invalid tick: '"), std::string::npos);  // the noise reaches reports
  expectCompleteRun(place.run(), expected, place);
}

/// Writes `head`, then `piece` `times` times, then `tail`, without holding it all in memory.
void writeRepeated(const fs::path& file, std::string_view head, std::string_view piece,
                   size_t times, std::string_view tail) {
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream << head;
  for (size_t i = 0; i < times; ++i) stream << piece;
  stream << tail;
  ASSERT_TRUE(stream.good());
}

TEST(BadInput, OneFiftyMegabyteLine) {
  // A tab before the tick and a carriage return at the end, so the line is trimmed in full.
  Workplace place;
  writeRepeated(place.log, "\t120000000000,", std::string(1 << 20, 'x'), 50, "\r\n0,after\n");
  expectCompleteRun(place.run(), "ppm=0\nppm=0\n0, 1\n2, 1\n", place);
}

TEST(BadInput, MillionRestartLines) {
  // Records in window 1, a million restarts, then records that count on in window 1.
  Workplace place;
  writeRepeated(place.log, "60000000000,a\n", "START,replay\n", 1'000'000, "0,b\n30000000000,c\n");
  expectCompleteRun(place.run(), "ppm=0\n1, 3\n", place);
}

TEST(BadInput, TicksAtTheSignedSixtyFourBitBoundaries) {
  // 2^63 - 1 ns lie in minute 153722867.
  Workplace place;
  writeFile(place.log,
            "9223372036854775807,max\n"
            "-9223372036854775808,min\n"
            "9223372036854775808,one past max\n"
            "-9223372036854775809,one past min\n"
            "+9223372036854775807,plus\n"
            "-0009223372036854775808,leading zeros\n"
            "18446744073709551616,2^64\n"
            "99999999999999999999,twenty digits\n"
            "START,\n"  // the offset becomes -153722867
            "9223372036854775807,back to window 0\n");
  expectCompleteRun(place.run(),
                    "ppm=0\n"
                    "ppm=0\n"
                    "invalid tick: '9223372036854775808'\n\n\n9223372036854775808,one past max\n"
                    "invalid tick: '-9223372036854775809'\n\n\n-9223372036854775809,one past min\n"
                    "ppm=0\n"
                    "ppm=0\n"
                    "invalid tick: '18446744073709551616'\n\n\n18446744073709551616,2^64\n"
                    "invalid tick: '99999999999999999999'\n\n\n99999999999999999999,twenty digits\n"
                    "ppm=0\n"
                    "-153722867, 2\n"
                    "0, 1\n"
                    "153722867, 2\n",
                    place);
}

// Fonts.

/// The run stopped at the font with this parser message, after the progress lines and before
/// the listing, and wrote no chart.
void expectFontStop(const ToolOutcome& outcome, const std::string& detail, const Workplace& place) {
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exitStatus, 2);
  EXPECT_EQ(firstLine(outcome.standardError), kParseFailure + detail);
  EXPECT_EQ(outcome.standardOutput, kSmallLogProgress);
  EXPECT_FALSE(fs::exists(place.work.path() / "ppm.png"));
}

ToolOutcome runWithFont(Workplace& place, const std::string& font) {
  writeFile(place.log, kSmallLog);
  place.writeFont(font);
  return place.run();
}

TEST(BadInput, EmptyFontFile) {
  Workplace place;
  expectFontStop(runWithFont(place, ""), "invalid TrueType format: TTF data is too short", place);
}

// The real font cut at the start and at the end of every table, and at the ends of its headers:
// cut inside the table directory, it is too short; cut through a table that the parser checks,
// the first such record in directory order is named; cut through other tables only, it serves.
TEST(BadInput, FontTruncatedAtEveryTableBoundary) {
  const std::string font = realFont();
  std::vector<TableRecord> tables = tableDirectory(font);
  const std::set<std::string> checked = {"cmap", "cvt ", "fpgm", "glyf", "hdmx", "head", "hhea",
                                         "hmtx", "kern", "loca", "maxp", "OS/2", "prep", "vmtx"};
  std::set<size_t> boundaries = {0, 4, 12, 12 + 16 * tables.size()};
  for (const TableRecord& record : tables) {
    boundaries.insert(record.offset);
    boundaries.insert(size_t{record.offset} + record.length);
  }
  for (size_t cut : boundaries) {
    if (cut >= font.size()) continue;
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::optional<std::string> detail;
    if (cut < 12 + 16 * tables.size()) detail = "invalid TrueType format: TTF data is too short";
    for (const TableRecord& record : tables) {
      if (detail) break;
      uint64_t end = uint64_t{record.offset} + record.length;
      if (checked.count(record.tag) && end > cut)
        detail = "invalid TrueType format: offset + length too large: " + std::to_string(end);
    }
    Workplace place;
    ToolOutcome outcome = runWithFont(place, font.substr(0, cut));
    if (detail) {
      expectFontStop(outcome, *detail, place);
    } else {
      expectCompleteRun(outcome, kSmallLogProgress + kSmallLogListing, place);
    }
  }
}

TEST(BadInput, CollectionsPointingAtThemselves) {
  auto collection = [](uint32_t firstOffset) {
    std::string header = "ttcf" + std::string(12, '\0');
    write32(header, 4, 0x00010000);
    write32(header, 8, 1);
    write32(header, 12, firstOffset);
    return header;
  };
  struct Case {
    std::string font, detail;
  };
  const Case cases[] = {
      // The first font at offset 0 would be the collection itself.
      {collection(0) + std::string(16, '\0'), "invalid TrueType format: bad TTC offset"},
      // The first font is a collection again, whose first font is the outer collection.
      {collection(16) + collection(0), "invalid TrueType format: recursive TTC"},
      // The first font's offset is the offset table's own.
      {collection(12) + std::string(12, '\0'), "invalid TrueType format: bad TTF version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    Workplace place;
    expectFontStop(runWithFont(place, c.font), c.detail, place);
  }
}

/// Checks that every line of the errors is a glyph-failure line, the local date and time
/// followed by a parser message starting with `detail`; the number of lines.
size_t expectGlyphFailureLines(std::string_view errors, const std::string& detail) {
  size_t lines = 0;
  for (size_t end; (end = errors.find('\n')) != std::string_view::npos;
       errors.remove_prefix(end + 1), ++lines) {
    std::string_view line = errors.substr(0, end);
    SCOPED_TRACE(std::string(line));
    EXPECT_GT(line.size(), 20u);
    if (line.size() <= 20) continue;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
      EXPECT_TRUE(line[i] >= '0' && line[i] <= '9');
    EXPECT_EQ(std::string(line.substr(4, 1)) + line[7] + line[10] + line[13] + line[16] + line[19],
              "// :: ");
    EXPECT_TRUE(line.substr(20).starts_with(detail));
  }
  EXPECT_EQ(errors, "");  // every line ended with a line feed
  return lines;
}

// The real font with its "glyf" table's length set to 0: the font parses and measures, but no
// glyph with an outline loads. Each text that meets such a glyph is reported with a dated line
// on standard error; the run goes on and succeeds.
TEST(BadInput, ZeroByteGlyfTable) {
  std::string font = realFont();
  write32(font, table(tableDirectory(font), "glyf").recordAt + 12, 0);
  Workplace place;
  ToolOutcome outcome = runWithFont(place, font);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput, kSmallLogProgress + kSmallLogListing);
  EXPECT_GT(expectGlyphFailureLines(outcome.standardError, "truetype: invalid TrueType format: "),
            0u);
  expectChart(place.work.path());
}

// A font of a thousand bytes whose printable characters are all one glyph: a two-point contour
// spanning the canvas, repeated by five levels of composites of eight copies each, 32,768
// times. Drawn, it would take a fifth of a second a glyph; refused as far longer than any real
// glyph, each text is reported at its first glyph instead, and the run ends at once.
TEST(BadInput, CompositesRepeatingACanvasWideContour) {
  std::vector<Bytes> glyphs = {simpleGlyph({{{-2000, -2000, true}, {2000, 2000, true}}})};
  for (uint16_t level = 1; level <= 5; ++level)
    glyphs.push_back(compositeGlyph(std::vector<Component>(8, {kXy, uint16_t(level - 1)})));
  std::vector<std::pair<char16_t, uint16_t>> characters;
  for (char16_t c = u' '; c <= u'~'; ++c) characters.push_back({c, 5});
  TrueTypeFont font = syntheticFont({.glyphs = glyphs,
                                     .unitsPerEm = 64,
                                     .advances = std::vector<uint16_t>(6, 32),
                                     .characters = characters});
  Workplace place;
  ToolOutcome outcome = runWithFont(place, std::string(font.data.begin(), font.data.end()));
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput, kSmallLogProgress + kSmallLogListing);
  EXPECT_GT(expectGlyphFailureLines(
                outcome.standardError,
                "truetype: unsupported TrueType feature: excessive glyph outline length"),
            0u);
  expectChart(place.work.path());
}

// The character map's segment arrays, or one segment's glyph index entries, reaching past the
// end of "cmap": the font is refused, nothing is read outside it.
TEST(BadInput, CmapSegmentsPastTheEnd) {
  const std::string font = realFont();
  const TableRecord cmap = table(tableDirectory(font), "cmap");
  size_t subtable = chosenCmapSubtable(font, cmap);
  if (read16(font, subtable) != 4) GTEST_SKIP() << "the real font's character map is not format 4";
  uint16_t segCountX2 = read16(font, subtable + 6);
  size_t firstRangeOffset = subtable + 14 + 2 + 3 * size_t{segCountX2};

  std::string segments = font;
  write16(segments, subtable + 6, 0xFFFE);
  std::string glyphArray = font;
  write16(glyphArray, firstRangeOffset, 0xFFFE);
  struct Case {
    std::string font, detail;
  };
  const Case cases[] = {
      {segments, "invalid TrueType format: cmap segments run past the cmap table"},
      {glyphArray, "invalid TrueType format: cmap glyph index array runs past the cmap table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    Workplace place;
    expectFontStop(runWithFont(place, c.font), c.detail, place);
  }
}

}  // namespace
