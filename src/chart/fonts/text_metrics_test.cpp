/*
 * Checks the text measures against a four-glyph font built in memory, whose advances and kerning
 * are round numbers. Expected widths are written as sums of font units and scaled like the code
 * does, so a failure shows which advance or kerning went missing. The block tests compare with the
 * line width and face metrics, which have tests of their own.
 */
#include "chart/fonts/text_metrics.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chart/fonts/test_font.h"

namespace {

/// 1000 units per em, head yMin -300 and yMax 900; glyph 0 is 250 wide, "A" 500, "V" 600 and
/// "a" 700; A-V kerns by -50, V-A by -40.
FontFace face(double size, bool kerned = true) {
  // Glyph 0 gets a width no other glyph has, so an unmapped character is recognisable in a sum.
  TestFont design;
  design.advances = {250, 500, 600, 700};
  design.hasKern = kerned;
  std::string file = testFontFile(design);
  Result<TrueTypeFont> font = parseTrueType(std::vector<uint8_t>(file.begin(), file.end()));
  if (!font) throw std::runtime_error(font.error().text);
  return {"Times-Roman", size, std::make_shared<const TrueTypeFont>(std::move(*font))};
}

TEST(FaceMetrics, ScalesTheHeadBoundingBox) {
  // At 12 points a unit is 0.012 points: 900 units give 10.8, and the 1200 units from -300 to 900
  // give 14.4.
  FaceMetrics metrics = faceMetrics(face(12));
  EXPECT_DOUBLE_EQ(metrics.ascent, 10.8);
  EXPECT_DOUBLE_EQ(metrics.descent, -3.6);
  EXPECT_DOUBLE_EQ(metrics.lineHeight, 14.4);
  EXPECT_DOUBLE_EQ(faceMetrics(face(10)).lineHeight, 12);
}

TEST(TextWidth, SumsAdvancesAndKerningInFontUnits) {
  FontFace twelve = face(12);
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 0},
      {"A", 500},
      {"AV", 500 + 600 - 50},
      {"VA", 600 + 500 - 40},
      {"AVA", 500 + 600 - 50 + 500 - 40},
      {"Aa", 500 + 700},
      {"B", 250},                 // unmapped: glyph 0
      {"A\nV", 500 + 250 + 600},  // a line feed is an unmapped character here
      {"\xff\xfe", 250 + 250},    // each invalid byte is one U+FFFD
      {"A\xe2\x82V", 500 + 250 + 250 + 600},
  };
  for (const auto& [text, units] : cases)
    EXPECT_DOUBLE_EQ(textWidth(twelve, text), units * (12.0 / 1000)) << text;
  EXPECT_DOUBLE_EQ(textWidth(twelve, "AV"), 12.6);
  // Without a kern table the pairs add nothing: 1600 units, or 19.2 points.
  EXPECT_DOUBLE_EQ(textWidth(face(12, false), "AVA"), (500 + 600 + 500) * (12.0 / 1000));
}

TEST(TextLineCount, IgnoresLineFeedsAtTheEnd) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 0}, {"\n\n", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"\na", 2}, {"a\n\nb\n\n", 3}};
  for (const auto& [text, lines] : cases) EXPECT_EQ(textLineCount(text), lines) << text;
}

TEST(Block, MeasuresTheWidestLineAndStacksLines) {
  FontFace twelve = face(12);
  FaceMetrics metrics = faceMetrics(twelve);
  EXPECT_EQ(blockWidth(twelve, ""), 0);
  EXPECT_EQ(blockWidth(twelve, "\n\n"), 0);
  // The widest line is tried in last and in first place, and the blank line between must not end
  // the scan.
  EXPECT_DOUBLE_EQ(blockWidth(twelve, "A\nVAV\n\n"), textWidth(twelve, "VAV"));
  EXPECT_DOUBLE_EQ(blockWidth(twelve, "VAV\n\nA"), textWidth(twelve, "VAV"));
  EXPECT_EQ(blockHeight(twelve, ""), 0);
  EXPECT_EQ(blockHeight(twelve, "\n"), 0);
  EXPECT_DOUBLE_EQ(blockHeight(twelve, "A"), metrics.ascent);
  EXPECT_DOUBLE_EQ(blockHeight(twelve, "A\n"), metrics.ascent);
  // The blank middle line counts in full: three lines give 2 * 14.4 + 10.8 = 39.6 points.
  EXPECT_DOUBLE_EQ(blockHeight(twelve, "A\n\nV\n"), 2 * metrics.lineHeight + metrics.ascent);
}

}  // namespace
