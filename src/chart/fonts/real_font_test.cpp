// The real font that the build installs, read by this parser and by FreeType: both must agree
// on every table value the chart uses.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "chart/fonts/font_bytes.h"
#include "chart/fonts/truetype_font.h"

namespace {

// Without PPM_BUILD_DIR the path is relative to the working directory.
std::filesystem::path realFontPath() {
  const char* build = std::getenv("PPM_BUILD_DIR");
  return std::filesystem::path(build == nullptr ? "." : build) / "fonts" / "NimbusRomNo9L-Regu.ttf";
}

// A file that cannot be opened gives an empty vector, not an error, so callers check for that
// first.
std::vector<uint8_t> realFontBytes() {
  std::ifstream stream(realFontPath(), std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

class RealFont : public ::testing::Test {
 protected:
  // A failed ASSERT leaves here early but TearDown still runs, which is why the FreeType handles
  // start out null.
  void SetUp() override {
    std::vector<uint8_t> data = realFontBytes();
    ASSERT_FALSE(data.empty()) << "cannot read " << realFontPath();
    Result<TrueTypeFont> parsed = parseTrueType(std::move(data));
    ASSERT_TRUE(parsed) << parsed.error().text;
    font = std::move(*parsed);
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, realFontPath().c_str(), 0, &face), 0);
  }
  void TearDown() override {
    // The face goes first: FT_Done_FreeType also destroys the library's remaining faces, which
    // would leave this pointer dangling.
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  TrueTypeFont font;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

TEST_F(RealFont, HeaderAgreesWithFreeType) {
  EXPECT_EQ(font.unitsPerEm, face->units_per_EM);
  EXPECT_EQ(font.xMin, face->bbox.xMin);
  EXPECT_EQ(font.yMin, face->bbox.yMin);
  EXPECT_EQ(font.xMax, face->bbox.xMax);
  EXPECT_EQ(font.yMax, face->bbox.yMax);
  EXPECT_EQ(font.numGlyphs, face->num_glyphs);
}

TEST_F(RealFont, EveryCharacterMapsToFreeTypesGlyph) {
  ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
  int mapped = 0, mismatches = 0;
  // The range includes surrogates. FreeType answers 0 for a character without a glyph, and
  // glyphIndex must do the same.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    FT_UInt expected = FT_Get_Char_Index(face, c);
    if (expected != 0) ++mapped;
    // Every mismatch is counted, but only the first ten are printed.
    if (glyphIndex(font, c) != expected && ++mismatches <= 10)
      ADD_FAILURE() << "U+" << std::hex << uint32_t{c} << ": " << glyphIndex(font, c) << " vs "
                    << expected;
  }
  // Keeps the test from passing when both sides map nothing.
  EXPECT_GT(mapped, 1000);
  EXPECT_EQ(mismatches, 0);
}

TEST_F(RealFont, EveryAdvanceWidthAgreesWithFreeType) {
  for (uint32_t glyph = 0; glyph < font.numGlyphs; ++glyph) {
    FT_Fixed advance = 0;
    // FT_LOAD_NO_SCALE gives the advance in font units, so no size has to be set on the face.
    ASSERT_EQ(FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance), 0);
    EXPECT_EQ(advanceWidth(font, static_cast<uint16_t>(glyph)), advance) << glyph;
  }
  // The first index past the last glyph must have width 0.
  EXPECT_EQ(advanceWidth(font, font.numGlyphs), 0);
}

TEST_F(RealFont, EveryKerningPairAgreesWithFreeType) {
  ASSERT_TRUE(FT_HAS_KERNING(face));
  FontBytes pairs = tableBytes(bytes(font), font.kernPairs);
  // An empty span would skip the loop and pass without comparing a pair.
  ASSERT_GT(pairs.size(), 0u);
  // Six bytes a pair: left glyph, right glyph, value.
  for (size_t at = 0; at < pairs.size(); at += 6) {
    uint16_t left = *readU16(pairs, at), right = *readU16(pairs, at + 2);
    FT_Vector expected;
    ASSERT_EQ(FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &expected), 0);
    // Zero is also FreeType's answer for a missing pair, so this shows that it found the pair too.
    EXPECT_NE(expected.x, 0) << left << "," << right;
    EXPECT_EQ(kerning(font, left, right), expected.x) << left << "," << right;
    // The reversed pair, mostly absent, must agree too.
    ASSERT_EQ(FT_Get_Kerning(face, right, left, FT_KERNING_UNSCALED, &expected), 0);
    EXPECT_EQ(kerning(font, right, left), expected.x) << right << "," << left;
  }
}

TEST(RealFontTruncated, GivesACleanMessageAtEveryLength) {
  std::vector<uint8_t> whole = realFontBytes();
  ASSERT_FALSE(whole.empty());
  // Every short length (the header and table directory), then a stride through the rest.
  std::vector<size_t> lengths;
  for (size_t length = 0; length < 1024; ++length) lengths.push_back(length);
  // An odd stride (1024, 1533, 2042 and so on) cuts at both odd and even offsets.
  for (size_t length = 1024; length < whole.size(); length += 509) lengths.push_back(length);
  for (size_t length : lengths) {
    Result<TrueTypeFont> font = parseTrueType({whole.begin(), whole.begin() + length});
    if (font) continue;  // cut inside tables the chart never reads
    EXPECT_TRUE(font.error().text.starts_with("truetype: invalid TrueType format: "))
        << length << ": " << font.error().text;
  }
  // Half the file must fail, so a parser that accepted every cut could not slip through the skip
  // above.
  EXPECT_FALSE(parseTrueType({whole.begin(), whole.begin() + whole.size() / 2}));
}

}  // namespace
