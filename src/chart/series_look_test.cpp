/*
 * Checks the looks that seriesLook() hands out: the fixed colours of the first eight, and that
 * looks stay distinct until the 64 combinations run out.
 */
#include "chart/series_look.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace {

TEST(SeriesLook, FirstIsTheToolsOwnThenOkabeItoInOrder) {
  const SeriesLook first = seriesLook(0);
  EXPECT_EQ(first.colour, (Colour{241, 90, 96, 255}));
  EXPECT_EQ(first.marker, MarkerShape::ring);
  EXPECT_TRUE(first.dashPattern.empty());

  const Colour okabeIto[] = {{230, 159, 0, 255},  {86, 180, 233, 255}, {0, 158, 115, 255},
                             {240, 228, 66, 255}, {0, 114, 178, 255},  {213, 94, 0, 255},
                             {204, 121, 167, 255}};
  // Index 0 is the tool's own look, so palette entry i belongs to series i + 1.
  for (size_t i = 0; i < std::size(okabeIto); ++i) {
    const SeriesLook look = seriesLook(i + 1);
    EXPECT_EQ(look.colour, okabeIto[i]) << i + 1;
    EXPECT_FALSE(look.dashPattern.empty()) << i + 1;
    EXPECT_EQ(look.dashPattern.size() % 2, 0u) << i + 1;  // dash, gap, dash, gap...
  }
}

TEST(SeriesLook, TheFirstSixtyFourAllDifferAndTheFirstEightInShapeAndDashAlone) {
  std::set<std::tuple<uint8_t, uint8_t, uint8_t, MarkerShape, std::vector<double>>> looks;
  std::set<std::pair<MarkerShape, std::vector<double>>> forms;
  for (size_t i = 0; i < 64; ++i) {
    const SeriesLook look = seriesLook(i);
    // Spans have no ordering, so the dashes are copied into a vector that the sets can compare by
    // content.
    const std::vector<double> dashes(look.dashPattern.begin(), look.dashPattern.end());
    looks.insert({look.colour.r, look.colour.g, look.colour.b, look.marker, dashes});
    if (i < kSeriesColours) forms.insert({look.marker, dashes});
  }
  // A set drops duplicates, so a full count proves that no two looks are equal.
  EXPECT_EQ(looks.size(), 64u);
  // In grey the colours may merge: shape and dashes alone still tell the first eight apart.
  EXPECT_EQ(forms.size(), kSeriesColours);
  // 64 is a multiple of the eight colours, so the cycle is back at its first.
  EXPECT_EQ(seriesLook(64).colour, seriesLook(0).colour);
}

}  // namespace
