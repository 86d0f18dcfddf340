#include "chart/canvas/text_outline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "chart/fonts/test_font.h"
#include "chart/fonts/utf8.h"

namespace {

// With 2048 units per em at 12 points (1024/64 pixel per em) a font unit is 1/128 pixel, so
// even coordinates land on the 1/64 grid and odd ones halfway between two of its lines.
constexpr double kGrid = 1.0 / 64;

/// A contour of on-curve points given in 1/64 pixel at 12 points.
Bytes polygonGlyph(const std::vector<std::pair<int, int>>& corners) {
  Contour contour;
  for (auto [x, y] : corners) contour.push_back({2 * x, 2 * y, true});
  return simpleGlyph({contour});
}

void expectPolygon(const Polygon& polygon, const std::vector<PixelPoint>& expected) {
  ASSERT_EQ(polygon.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(polygon[i].x, expected[i].x) << "vertex " << i;
    EXPECT_EQ(polygon[i].y, expected[i].y) << "vertex " << i;
  }
}

TEST(TextOutline, ScalesPointsToTheGridAtTheTextSize) {
  Bytes square =
      simpleGlyph({{{0, 0, true}, {2048, 0, true}, {2048, 2048, true}, {0, 2048, true}}});
  // Odd units at 12 points fall on half grid steps, which round away from zero.
  Bytes halves = simpleGlyph({{{1, -1, true}, {3, -3, true}, {-5, 2047, true}}});
  // A component halved in font units, then scaled and rounded once: (1, -1) becomes a quarter
  // grid step, which rounds to 0 (rounding before the halving would leave half a step).
  Bytes halved = compositeGlyph({{kXy | kScale, 2, 0, 0, {0x2000}}});
  TrueTypeFont font = syntheticFont(
      {.glyphs = {{}, square, halves, halved}, .characters = {{u'a', 1}, {u'b', 2}, {u'c', 3}}});
  struct Case {
    const char* text;
    double size;
    std::vector<PixelPoint> polygon;
  };
  double em10 = 853 * kGrid;  // 13.328125 pixels
  std::vector<Case> cases = {
      {"a", 12, {{0, 0}, {16, 0}, {16, 16}, {0, 16}}},
      {"a", 10, {{0, 0}, {em10, 0}, {em10, em10}, {0, em10}}},
      {"b", 12, {{kGrid, -kGrid}, {2 * kGrid, -2 * kGrid}, {-3 * kGrid, 1024 * kGrid}}},
      {"c", 12, {{0, 0}, {kGrid, -kGrid}, {-kGrid, 512 * kGrid}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " at " << c.size);
    TextOutline outline = textOutline(font, c.size, c.text);
    EXPECT_FALSE(outline.glyphFailure);
    ASSERT_EQ(outline.contours.size(), 1u);
    expectPolygon(outline.contours[0], c.polygon);
  }
}

TEST(TextOutline, ContourStartsAtAnOnCurvePointOrMidwayBetweenTheEnds) {
  // Points in 1/64 pixel, all within a pixel so that no curve is halved.
  auto glyph = [](std::vector<Point> points) {
    for (Point& p : points) p = {2 * p.x, 2 * p.y, p.on};
    return simpleGlyph({points});
  };
  Bytes firstOn = glyph({{0, 0, true}, {10, 20, false}, {20, 0, true}});
  Bytes lastOn = glyph({{10, 20, false}, {20, 0, true}, {0, 0, true}});
  Bytes allOff = glyph({{0, 0, false}, {0, 20, false}, {20, 20, false}, {21, 1, false}});
  TrueTypeFont font = syntheticFont(
      {.glyphs = {{}, firstOn, lastOn, allOff}, .characters = {{u'a', 1}, {u'b', 2}, {u'c', 3}}});
  auto at = [](double x, double y) { return PixelPoint{x * kGrid, y * kGrid}; };
  expectPolygon(textOutline(font, 12, "a").contours.at(0), {at(0, 0), at(20, 0)});
  expectPolygon(textOutline(font, 12, "b").contours.at(0), {at(0, 0), at(20, 0)});
  // The start and the implied on-curve points stay exact, half grid steps included.
  expectPolygon(textOutline(font, 12, "c").contours.at(0),
                {at(10.5, 0.5), at(0, 10), at(10, 20), at(20.5, 10.5)});
}

TEST(TextOutline, CurvesAreHalvedUntilTheControlPointIsWithinHalfRootTwoOfTheChord) {
  struct Case {
    const char* name;
    Point from, control, to;  // 1/64 pixel
    std::vector<PixelPoint> polygon;
  };
  std::vector<Case> cases = {
      // The chord from (0, 0) to (2, 2) passes exactly √½ pixel from (0, 1).
      {"at the limit", {0, 0, true}, {0, 64, false}, {128, 128, true}, {{0, 0}, {2, 2}}},
      {"just past it",
       {0, 0, true},
       {0, 65, false},
       {128, 128, true},
       {{0, 0}, {0.5, 258 * kGrid / 4}, {2, 2}}},
      // On the chord's line but beyond its end: two pixels from the chord itself.
      {"beyond the chord's end",
       {0, 0, true},
       {192, 0, false},
       {64, 0, true},
       {{0, 0}, {1.75, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Contour contour = {c.from, c.control, c.to};
    for (Point& p : contour) p = {2 * p.x, 2 * p.y, p.on};
    TrueTypeFont font =
        syntheticFont({.glyphs = {{}, simpleGlyph({contour})}, .characters = {{u'a', 1}}});
    expectPolygon(textOutline(font, 12, "a").contours.at(0), c.polygon);
  }
}

TEST(TextOutline, AdvancesAndKerningRoundSeparatelyOntoTheGrid) {
  Bytes mark = polygonGlyph({{0, 0}, {4, 0}, {0, 4}});
  // At 12 points advances 3 and 5 units are 1.5 and 2.5 grid steps, kerning 1 unit half a step:
  // each rounds up on its own.
  TrueTypeFont font = syntheticFont({.glyphs = {{}, mark, mark},
                                     .advances = {0, 3, 5},
                                     .characters = {{u'a', 1}, {u'b', 2}},
                                     .kerning = {{1, 2, 1}, {2, 2, -1}}});
  TextOutline outline = textOutline(font, 12, "abba");
  ASSERT_EQ(outline.contours.size(), 4u);
  std::vector<double> origins = {0, 2 + 1, 2 + 1 + 3 - 1, 2 + 1 + 3 - 1 + 3};
  for (size_t i = 0; i < origins.size(); ++i) {
    EXPECT_EQ(outline.contours[i].at(0).x, origins[i] * kGrid) << "glyph " << i;
    EXPECT_EQ(outline.contours[i].at(1).x, (origins[i] + 4) * kGrid) << "glyph " << i;
  }
}

TEST(TextOutline, GlyphThatCannotBeLoadedEndsTheText) {
  Bytes mark = polygonGlyph({{0, 0}, {4, 0}, {0, 4}});
  Bytes broken = {0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0};
  TrueTypeFont font = syntheticFont({.glyphs = {{}, mark, broken},
                                     .advances = {0, 64, 64},
                                     .characters = {{u'a', 1}, {u'x', 2}}});
  TextOutline outline = textOutline(font, 12, "aaxa");
  EXPECT_EQ(outline.contours.size(), 2u);
  ASSERT_TRUE(outline.glyphFailure);
  EXPECT_EQ(outline.glyphFailure->text,
            "truetype: unsupported TrueType feature: negative number of contours");

  EXPECT_FALSE(textOutline(font, 12, "aa").glyphFailure);
  EXPECT_TRUE(textOutline(font, 12, "").contours.empty());
}

TEST(TextOutline, OutlandishSizesStayBounded) {
  Bytes curve = simpleGlyph({{{0, 0, true}, {1024, 2048, false}, {2048, 0, true}}});
  TrueTypeFont font = syntheticFont({.glyphs = {{}, curve}, .characters = {{u'a', 1}}});
  for (double size : {1e6, 1e300, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(size);
    TextOutline outline = textOutline(font, size, "a");
    ASSERT_EQ(outline.contours.size(), 1u);
    EXPECT_LE(outline.contours[0].size(), size_t{1} << 17);
  }
}

// A circle of four off-curve points at a size that makes its curves billions of pixels
// across, so that each would be halved sixteen times into 65536 chords. The points that
// halving adds to the glyph stay bounded.
TEST(TextOutline, HugelyScaledCurvesStayBounded) {
  std::vector<Bytes> glyphs = {
      {},
      simpleGlyph(
          {{{16000, 0, false}, {0, 16000, false}, {-16000, 0, false}, {0, -16000, false}}})};
  TrueTypeFont font =
      syntheticFont({.glyphs = glyphs, .unitsPerEm = 2048, .characters = {{u'a', 1}}});
  TextOutline outline = textOutline(font, 4e8, "a");
  EXPECT_FALSE(outline.glyphFailure);
  ASSERT_EQ(outline.contours.size(), 1u);
  EXPECT_LE(outline.contours[0].size(), size_t{1} << 17);
}

}  // namespace

// Against FreeType's unhinted outlines of the real font at 96 dpi. With 2048 units per em its
// scale is exactly s / 2048 and it rounds to 1/64 pixel halves away from zero, as the text
// outline does, so the on-curve points must agree to the bit.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::filesystem::path realFont() {
  if (const char* build = std::getenv("PPM_BUILD_DIR")) {
    std::filesystem::path shipped = std::filesystem::path(build) / "fonts/NimbusRomNo9L-Regu.ttf";
    if (std::filesystem::exists(shipped)) return shipped;
  }
  return "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
}

TEST(TextOutline, OnCurvePointsOfARealFontMatchFreeTypeAtTwelveAndTenPoints) {
  std::filesystem::path path = realFont();
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no TrueType font at " << path;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), {}};
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face),
            0);
  Result<TrueTypeFont> font = parseTrueType(data);
  ASSERT_TRUE(font) << font.error().text;
  ASSERT_EQ(font->unitsPerEm, 2048) << "the exact comparison needs 2048 units per em";

  for (auto [size, perEm] : {std::pair{12.0, 1024}, std::pair{10.0, 853}}) {
    ASSERT_EQ(FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64), 96, 96), 0);
    ASSERT_EQ(face->size->metrics.y_scale, perEm * 65536 / 2048);
    for (const char* text : {"H", "o", "g", "&", "\xC3\xA9", "PPM"}) {
      SCOPED_TRACE(testing::Message() << text << " at " << size);
      TextOutline outline = textOutline(*font, size, text);
      ASSERT_FALSE(outline.glyphFailure);
      // The first character's contours, one for one, with its outline's on-curve points among
      // the polygon's vertices in order.
      std::u32string characters = decodeUtf8(text);
      ASSERT_EQ(FT_Load_Char(face, characters[0], FT_LOAD_NO_HINTING), 0);
      const FT_Outline& expected = face->glyph->outline;
      ASSERT_LE(size_t(expected.n_contours), outline.contours.size());
      int point = 0;
      for (int c = 0; c < expected.n_contours; ++c) {
        const Polygon& polygon = outline.contours[c];
        size_t vertex = 0;
        for (; point <= expected.contours[c]; ++point) {
          if (!(expected.tags[point] & 1)) continue;
          PixelPoint want{expected.points[point].x / 64.0, expected.points[point].y / 64.0};
          while (vertex < polygon.size() &&
                 (polygon[vertex].x != want.x || polygon[vertex].y != want.y)) {
            ++vertex;
          }
          EXPECT_LT(vertex, polygon.size()) << "contour " << c << " point " << point << " at ("
                                            << want.x << ", " << want.y << ")";
        }
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace
