/*
 * Checks loadGlyphOutline first on small fonts built in memory, then on whole installed fonts with
 * FreeType as the reference. The in-memory tests lay out glyph bytes, wrap them in a font and
 * compare either the decoded points and contour ends or the text of the refusal. Several malformed
 * cases start from a well-formed font and damage one length or byte, so that a particular check
 * has to catch it. The comparison with FreeType fills in just the font fields that outlines need
 * and is skipped when none of its fonts is present.
 */
#include "chart/fonts/glyph_outline.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "chart/fonts/test_font.h"

namespace {

// A glyph's place in the vector is its index, which is how composites name their components.
// Format 1 stores 32-bit loca offsets, format 0 halved 16-bit ones.
TrueTypeFont fontOf(const std::vector<Bytes>& glyphs, int16_t locaFormat = 1) {
  return syntheticFont({.glyphs = glyphs, .locaFormat = locaFormat});
}

// A refusal is recorded as a test failure and yields an empty outline, so callers check the point
// count before they index into the points.
GlyphOutline load(const TrueTypeFont& font, uint16_t glyph) {
  Result<GlyphOutline> outline = loadGlyphOutline(font, glyph);
  if (!outline) {
    ADD_FAILURE() << outline.error().text;
    return {};
  }
  return *outline;
}

// An outline that loads by mistake gives "loaded", which matches none of the expected messages and
// shows up in the output.
std::string failure(const TrueTypeFont& font, uint16_t glyph) {
  Result<GlyphOutline> outline = loadGlyphOutline(font, glyph);
  return outline ? "loaded" : outline.error().text;
}

void expectPoints(const GlyphOutline& outline, const std::vector<OutlinePoint>& points,
                  const std::vector<uint32_t>& ends) {
  // Stops before the loop could index past the shorter list. It leaves this helper only; the
  // calling test goes on.
  ASSERT_EQ(outline.points.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_DOUBLE_EQ(outline.points[i].x, points[i].x) << "point " << i;
    EXPECT_DOUBLE_EQ(outline.points[i].y, points[i].y) << "point " << i;
    EXPECT_EQ(outline.points[i].onCurve, points[i].onCurve) << "point " << i;
  }
  EXPECT_EQ(outline.contourEnds, ends);
}

// Positions are running sums of the deltas: x goes 10, 30, -470 and stays there, y goes 5, 11, 18,
// 118, -82. The stored contour ends 2 and 4 name last points, so they come out as 3 and 5.
TEST(GlyphOutline, DecodesHandLaidSimpleGlyph) {
  // clang-format off
  Bytes g = {
      0x00, 0x02,              // two contours
      0, 0, 0, 0, 0, 0, 0, 0,  // bounding box
      0x00, 0x02, 0x00, 0x04,  // contour ends: points 2 and 4
      0x00, 0x00,              // no instructions
      0x3F, 0x01,              // on, x short +, y short +; repeated once more
      0x24,                    // off, x word, y short +
      0x18, 0x01,              // off, x same, y word; repeated once more
      10, 20,                  // x of points 0 and 1: +10, +20
      0xFE, 0x0C,              // x of point 2: -500
      5, 6, 7,                 // y of points 0 to 2: +5, +6, +7
      0x00, 0x64,              // y of point 3: +100
      0xFF, 0x38,              // y of point 4: -200
  };
  // clang-format on
  expectPoints(
      load(fontOf({g}), 0),
      {{10, 5, true}, {30, 11, true}, {-470, 18, false}, {-470, 118, false}, {-470, -82, false}},
      {3, 5});
}

TEST(GlyphOutline, DecodesCompactlyEncodedGlyphsInBothLocaFormats) {
  // The steps include zero, the 255 that a one-byte delta can just hold, and -32256, which needs a
  // word. Deltas carry on across contours: (5, 5) is reached from (-32000, 32000) by +32005 and
  // -31995.
  std::vector<Contour> contours = {
      {{0, 0, true}, {0, 0, true}, {255, -255, false}, {256, -256, true}, {-32000, 32000, true}},
      {{5, 5, false}},
      {{1, 2, true}, {3, 4, true}, {5, 6, true}, {7, 8, false}},
  };
  std::vector<OutlinePoint> expected;
  std::vector<uint32_t> ends;
  for (const Contour& c : contours) {
    for (const Point& p : c) expected.push_back({double(p.x), double(p.y), p.on});
    ends.push_back(static_cast<uint32_t>(expected.size()));
  }
  for (int16_t format : {0, 1}) {
    SCOPED_TRACE(format);
    // A run longer than one repeat byte can hold, in the glyph after.
    Contour longRun;
    // A flag with its repeat byte covers at most 256 points, so these 300 need more than one such
    // pair.
    for (int i = 0; i < 300; ++i) longRun.push_back({i, 0, true});
    TrueTypeFont font = fontOf({simpleGlyph(contours), simpleGlyph({longRun})}, format);
    expectPoints(load(font, 0), expected, ends);
    GlyphOutline run = load(font, 1);
    ASSERT_EQ(run.points.size(), 300u);
    EXPECT_EQ(run.points[299].x, 299);
    EXPECT_EQ(run.contourEnds, std::vector<uint32_t>{300});
  }
}

TEST(GlyphOutline, GlyphWithoutDataOrContoursIsEmpty) {
  // A full ten-byte header with a contour count of zero. Glyph 0 has no bytes at all and is
  // accepted before any header is read.
  Bytes noContours = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  TrueTypeFont font = fontOf({Bytes{}, noContours, simpleGlyph({{{1, 1, true}}})});
  for (uint16_t glyph : {0, 1}) {
    GlyphOutline outline = load(font, glyph);
    EXPECT_TRUE(outline.points.empty());
    EXPECT_TRUE(outline.contourEnds.empty());
  }
}

TEST(GlyphOutline, AssemblesCompositeFromTransformedComponents) {
  Bytes square = simpleGlyph({{{0, 0, true}, {100, 0, true}, {100, 100, false}}});
  Bytes dot = simpleGlyph({{{10, 20, true}}});
  struct Case {
    const char* name;
    Component component;
    std::vector<OutlinePoint> square;  // where the square's three points land
  };
  // The scale values are 2.14 fixed point, read in the order xx, yx, xy, yy. In the last case
  // (100, 100) gives x = 50 + 150 + 7 = 207. 0x7FFF is the largest value, just under 2; 0x8000
  // would mean -2.
  std::vector<Case> cases = {
      {"byte offsets", {kXy, 0, -3, 120}, {{-3, 120, true}, {97, 120, true}, {97, 220, false}}},
      {"word offsets",
       {kXy | kWords, 0, -1000, 300},
       {{-1000, 300, true}, {-900, 300, true}, {-900, 400, false}}},
      {"uniform scale",  // 0.5, then the offset unscaled
       {kXy | kScale, 0, 10, 10, {0x2000}},
       {{10, 10, true}, {60, 10, true}, {60, 60, false}}},
      {"x and y scale",  // -1 and 0.25
       {kXy | kXyScale, 0, 0, 0, {0xC000, 0x1000}},
       {{0, 0, true}, {-100, 0, true}, {-100, 25, false}}},
      {"two by two",  // x' = 0.5x + 1.5y + 7, y' = -0.25x + 2y - 1
       {kXy | kTwoByTwo, 0, 7, -1, {0x2000, 0xF000, 0x6000, 0x7FFF}},
       {{7, -1, true}, {57, -26, true}, {207, -26 + 100 * (0x7FFF / 16384.0), false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Moves the dot from (10, 20) to (11, 19) in every case, which shows that the first
    // component's transform does not leak into the second. Its contour end is 1 in its own glyph
    // and becomes 4 behind the square's three points.
    Component second{kXy, 1, 1, -1};
    TrueTypeFont font = fontOf({square, dot, compositeGlyph({c.component, second})});
    std::vector<OutlinePoint> expected = c.square;
    expected.push_back({11, 19, true});
    expectPoints(load(font, 2), expected, {3, 4});
  }
}

TEST(GlyphOutline, NestedCompositeAppliesInnerTransformFirst) {
  Bytes dot = simpleGlyph({{{10, 20, true}, {30, 0, false}}});
  // Inner: the dot doubled and moved by (1, 2). Outer: the inner turned a quarter (x' = -y,
  // y' = x) and moved by (100, 0), then the dot again, unchanged.
  Bytes inner = compositeGlyph({{kXy | kScale, 0, 1, 2, {0x7FFF}}});
  Bytes outer = compositeGlyph({{kXy | kTwoByTwo, 1, 100, 0, {0, 0x4000, 0xC000, 0}}, {kXy, 0}});
  TrueTypeFont font = fontOf({dot, inner, outer});
  double twice = 0x7FFF / 16384.0;
  // Taking the doubling as exact, (10, 20) becomes (21, 42) in the inner glyph and (58, 21) in the
  // outer. With the transforms swapped it would land at (161, 22).
  expectPoints(load(font, 2),
               {{100 - (20 * twice + 2), 10 * twice + 1, true},
                {100 - 2, 30 * twice + 1, false},
                {10, 20, true},
                {30, 0, false}},
               {2, 4});
}

TEST(GlyphOutline, CompositeNestingIsLimitedTo31Levels) {
  // Glyph 0 is a dot; glyph k > 0 is a composite holding glyph k - 1, k levels deep.
  std::vector<Bytes> glyphs = {simpleGlyph({{{1, 1, true}}})};
  for (uint16_t k = 1; k <= 33; ++k) glyphs.push_back(compositeGlyph({{kXy, uint16_t(k - 1), 1}}));
  TrueTypeFont font = fontOf(glyphs);
  GlyphOutline deepest = load(font, 31);
  ASSERT_EQ(deepest.points.size(), 1u);
  // Each level moves the dot by 1 in x, so 1 + 31 = 32 shows that every level's offset was applied
  // once.
  EXPECT_EQ(deepest.points[0].x, 32);
  // Glyph 32 is loaded at depth 0, which puts glyph 1 at depth 31. That is still a composite, and
  // loadComposite goes no deeper from there.
  EXPECT_EQ(failure(font, 32),
            "truetype: unsupported TrueType feature: excessive compound glyph recursion");

  // The loader keeps no record of the glyphs it is inside; the depth limit is what ends a cycle.
  TrueTypeFont selfReferencing = fontOf({compositeGlyph({{kXy, 0}})});
  EXPECT_EQ(failure(selfReferencing, 0),
            "truetype: unsupported TrueType feature: excessive compound glyph recursion");
}

TEST(GlyphOutline, CompositeWhoseComponentsMultiplyIsRefused) {
  // Every level holds the level below twice: 2^30 copies of the dot if nothing stopped it.
  std::vector<Bytes> glyphs = {simpleGlyph({{{1, 1, true}}})};
  for (uint16_t k = 1; k <= 30; ++k) {
    glyphs.push_back(compositeGlyph({{kXy, uint16_t(k - 1)}, {kXy, uint16_t(k - 1)}}));
  }
  TrueTypeFont font = fontOf(glyphs);
  EXPECT_EQ(load(font, 10).points.size(), 1024u);
  // Thirty levels stay within the depth limit, and a contour of one point has length zero, so
  // neither of those limits can step in. The limits on component loads and on points both report
  // an invalid format, and either would satisfy this check.
  EXPECT_EQ(failure(font, 30).rfind("truetype: invalid TrueType format: ", 0), 0u);
}

TEST(GlyphOutline, RefusesOutlinesFarLongerThanAnyRealGlyph) {
  // Measured around each contour, closing step included, as |dx| + |dy|: 1024 ems load.
  const std::string refusal =
      "truetype: unsupported TrueType feature: excessive glyph outline length";
  // With one unit per em the limit is 1024 units. The first contour measures 2 * (300 + 212) =
  // 1024 and is accepted, since only a greater length is refused; the second measures 1026.
  TrueTypeFont atTheLimit =
      syntheticFont({.glyphs = {simpleGlyph({{{0, 0, true}, {300, 212, false}}}),
                                simpleGlyph({{{0, 0, true}, {300, 213, false}}})},
                     .unitsPerEm = 1});
  EXPECT_EQ(load(atTheLimit, 0).points.size(), 2u);
  EXPECT_EQ(failure(atTheLimit, 1), refusal);

  // A contour of two points, 7.8 ems around, repeated by composites of eight copies a level:
  // 64 copies load, 512 do not, nor do 32,768 (all the points a glyph may have).
  std::vector<Bytes> glyphs = {simpleGlyph({{{-2000, -2000, true}, {2000, 2000, true}}})};
  for (uint16_t level = 1; level <= 5; ++level)
    glyphs.push_back(compositeGlyph(std::vector<Component>(8, {kXy, uint16_t(level - 1)})));
  // A component too long to draw is refused even where its glyph scales it down to nothing.
  glyphs.push_back(compositeGlyph({{kXy | kScale, 3, 0, 0, {1}}}));
  TrueTypeFont repeated = syntheticFont({.glyphs = glyphs});
  EXPECT_EQ(load(repeated, 2).points.size(), 128u);
  // Each component of glyph 3 brings 64 copies, about 500 ems, so the third one passes the limit.
  // Glyph 5 reaches glyph 3 through glyph 4 and is refused at the same point, long before 32,768
  // copies exist.
  EXPECT_EQ(failure(repeated, 3), refusal);
  EXPECT_EQ(failure(repeated, 5), refusal);
  // The scale of 1/16384 would be applied after glyph 3 has loaded, and that load has already
  // failed.
  EXPECT_EQ(failure(repeated, 6), refusal);
}

TEST(GlyphOutline, RefusesUnsupportedFeatures) {
  Bytes dot = simpleGlyph({{{1, 1, true}}});
  // The contour count is 0xFFFE, or -2; of the negative counts, -1 alone marks a composite.
  Bytes negative = {0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0};
  // Glyph 3 has a good first component, so its refusal shows that later components are checked
  // too. Glyph 4 holds glyph 1 and must pass on the inner error unchanged.
  TrueTypeFont font =
      fontOf({dot, negative, compositeGlyph({{0, 0, 1, 2}}),
              compositeGlyph({{kXy, 0}, {kWords, 0, 1, 2}}), compositeGlyph({{kXy, 1}})});
  const std::string prefix = "truetype: unsupported TrueType feature: ";
  EXPECT_EQ(failure(font, 1), prefix + "negative number of contours");
  EXPECT_EQ(failure(font, 2), prefix + "compound glyph transform vector");
  EXPECT_EQ(failure(font, 3), prefix + "compound glyph transform vector");
  EXPECT_EQ(failure(font, 4), prefix + "negative number of contours");
}

TEST(GlyphOutline, RefusesMalformedGlyphData) {
  const std::string prefix = "truetype: invalid TrueType format: ";
  Bytes dot = simpleGlyph({{{1, 1, true}}});
  struct Case {
    const char* name;
    TrueTypeFont font;
    uint16_t glyph;
  };
  std::vector<Case> cases;
  cases.push_back({"glyph index past the glyph count", fontOf({dot}), 1});
  cases.push_back(
      {"component glyph past the glyph count", fontOf({compositeGlyph({{kXy, 7}})}), 0});

  TrueTypeFont shortLoca = fontOf({dot, dot});
  // Two glyphs have three 4-byte entries. One byte less cuts into the last, which is where glyph 1
  // ends.
  shortLoca.loca.length -= 1;
  cases.push_back({"loca entry past the loca table", shortLoca, 1});

  TrueTypeFont decreasing = fontOf({dot, dot});
  // Bytes 4 to 7 are the big-endian start of glyph 1. A low byte of 0xFF makes it at least 255,
  // far beyond the end of two dots.
  decreasing.data[decreasing.loca.offset + 7] = 0xFF;  // glyph 1 starts after it ends
  cases.push_back({"decreasing loca offsets", decreasing, 1});

  TrueTypeFont pastGlyf = fontOf({dot});
  pastGlyf.glyf.length -= 1;
  cases.push_back({"glyph past the glyf table", pastGlyf, 0});

  TrueTypeFont outsideData = fontOf({dot});
  // The table as a whole now reaches past the font's bytes, which is refused before any loca entry
  // is read.
  outsideData.glyf.length = 1000;
  cases.push_back({"glyf table outside the font data", outsideData, 0});

  Bytes notIncreasing = simpleGlyph({{{1, 1, true}, {2, 2, true}}, {{3, 3, true}}});
  // The ends are stored in bytes 10 to 13 as 1 and 2. The second becomes 1, and an equal end is
  // refused just like a smaller one.
  notIncreasing[13] = 0x01;  // second contour ends where the first does
  cases.push_back({"contour ends not increasing", fontOf({notIncreasing}), 0});

  // The contour end of 1 means two points, while the flag 0x39 has its repeat bit set and a repeat
  // byte of 5, which makes six.
  Bytes repeatPastEnd = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x39, 0x05};
  cases.push_back({"flags repeated past the last point", fontOf({repeatPastEnd}), 0});

  cases.push_back({"header cut short", fontOf({Bytes{0, 1, 0, 0}}), 0});

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = failure(c.font, c.glyph);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with the prefix.
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_GT(text.size(), prefix.size());
  }
}

TEST(GlyphOutline, EveryTruncationOfTheGlyphDataFailsCleanly) {
  // Between them the glyphs have byte and word deltas, byte and word offsets and all three matrix
  // forms, so cuts fall inside each kind of field. Every component takes x and y offsets, so a cut
  // is what fails, not an unsupported feature.
  std::vector<Bytes> glyphs = {
      simpleGlyph({{{0, 0, true}, {300, -2, false}, {300, 700, true}}, {{5, 5, false}}}),
      compositeGlyph({{kXy | kWords | kTwoByTwo, 0, 1, 2, {1, 2, 3, 4}},
                      {kXy | kXyScale, 0, 3, 4, {5, 6}},
                      {kXy | kScale, 0, 5, 6, {7}}}),
  };
  for (uint16_t glyph : {0, 1}) {
    size_t size = glyphs[glyph].size();
    // Starts at 1 because a glyph of no bytes is a valid empty one. The expectation holds only
    // while the last byte of each glyph is one the loader reads, so padding added to them would
    // break it.
    for (size_t cut = 1; cut < size; ++cut) {
      std::vector<Bytes> cutGlyphs = glyphs;
      cutGlyphs[glyph].resize(cut);
      SCOPED_TRACE(testing::Message() << "glyph " << glyph << " cut at " << cut);
      std::string text = failure(fontOf(cutGlyphs), glyph);
      EXPECT_EQ(text.rfind("truetype: invalid TrueType format: ", 0), 0u) << text;
    }
  }
}

}  // namespace

// Against FreeType's unscaled, unhinted outlines of whole real fonts.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Big-endian, as font files are. at() throws past the end, so a short file fails the test instead
// of being read out of bounds.
uint32_t read32(const Bytes& b, size_t at) {
  return uint32_t{b.at(at)} << 24 | uint32_t{b.at(at + 1)} << 16 | uint32_t{b.at(at + 2)} << 8 |
         b.at(at + 3);
}

/// Only the fields outlines come from, taken from the table directory; the full parser is
/// tested on its own.
TrueTypeFont outlineTablesOf(Bytes data) {
  TrueTypeFont font;
  // A 16-bit field is read as the upper half of 32 bits: bytes 00 11 01 00 give 0x00110100, and
  // the shift leaves 17.
  uint16_t tableCount = static_cast<uint16_t>(read32(data, 4) >> 16);
  for (uint16_t i = 0; i < tableCount; ++i) {
    // The directory follows a 12-byte header in 16-byte records: tag, checksum, offset, length.
    // Record 2 starts at 12 + 32 = 44.
    size_t record = 12 + 16 * size_t{i};
    std::string tag(data.begin() + record, data.begin() + record + 4);
    TableSpan span{read32(data, record + 8), read32(data, record + 12)};
    if (tag == "glyf") font.glyf = span;
    if (tag == "loca") font.loca = span;
    if (tag == "head") {
      font.unitsPerEm = static_cast<uint16_t>(read32(data, span.offset + 18) >> 16);
      font.indexToLocFormat = static_cast<int16_t>(read32(data, span.offset + 50) >> 16);
    }
    if (tag == "maxp") font.numGlyphs = static_cast<uint16_t>(read32(data, span.offset + 4) >> 16);
  }
  // Moved last, since the loop still reads from `data`. The spans hold offsets, not pointers, so
  // the move leaves them valid.
  font.data = std::move(data);
  return font;
}

std::vector<std::filesystem::path> realFonts() {
  std::vector<std::filesystem::path> fonts;
  if (const char* build = std::getenv("PPM_BUILD_DIR")) {
    fonts.push_back(std::filesystem::path(build) / "fonts/NimbusRomNo9L-Regu.ttf");
  }
  for (const char* name :
       {"LiberationSerif-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationMono-Italic.ttf"}) {
    fonts.push_back(std::filesystem::path("/usr/share/fonts/truetype/liberation2") / name);
  }
  // Absent files are dropped, so the test runs on whichever fonts the machine has.
  std::erase_if(fonts, [](const auto& path) { return !std::filesystem::exists(path); });
  return fonts;
}

TEST(GlyphOutline, EveryGlyphOfRealFontsMatchesFreeType) {
  std::vector<std::filesystem::path> fonts = realFonts();
  if (fonts.empty()) GTEST_SKIP() << "no TrueType font installed";
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const auto& path : fonts) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    Bytes data{std::istreambuf_iterator<char>(in), {}};
    // This passes a copy, because FreeType reads from `data` itself for as long as the face is
    // open.
    TrueTypeFont font = outlineTablesOf(data);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face),
              0);
    ASSERT_EQ(face->num_glyphs, font.numGlyphs);
    int composites = 0;
    for (uint16_t glyph = 0; glyph < font.numGlyphs; ++glyph) {
      SCOPED_TRACE(testing::Message() << "glyph " << glyph);
      // Unscaled loading keeps FreeType's points in font units, so they compare directly with
      // ours.
      ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
      const FT_Outline& expected = face->glyph->outline;
      Result<GlyphOutline> outline = loadGlyphOutline(font, glyph);
      ASSERT_TRUE(outline) << outline.error().text;
      ASSERT_EQ(outline->points.size(), size_t(expected.n_points));
      ASSERT_EQ(outline->contourEnds.size(), size_t(expected.n_contours));
      for (int i = 0; i < expected.n_contours; ++i) {
        // FreeType stores the index of a contour's last point, ours is one past it.
        EXPECT_EQ(outline->contourEnds[i], uint32_t(expected.contours[i]) + 1);
      }
      for (int i = 0; i < expected.n_points; ++i) {
        const OutlinePoint& p = outline->points[i];
        // FreeType keeps whole font units; a scaled component's points may lie between them.
        EXPECT_NEAR(p.x, expected.points[i].x, 0.5) << "point " << i;
        EXPECT_NEAR(p.y, expected.points[i].y, 0.5) << "point " << i;
        EXPECT_EQ(p.onCurve, (expected.tags[i] & 1) != 0) << "point " << i;
      }
      // Without recursion FreeType leaves a composite unassembled and reports it as such. This
      // load overwrites the slot that `expected` refers to, so it has to come after the
      // comparisons.
      ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE), 0);
      if (face->glyph->format == FT_GLYPH_FORMAT_COMPOSITE) ++composites;
    }
    // Without a composite in the font, the matches above would say nothing about assembly.
    EXPECT_GT(composites, 0);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

}  // namespace
