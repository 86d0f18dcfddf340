/*
 * Checks dashPath and drawsDashes on small paths whose cuts can be worked out by hand. flat builds
 * a path of one subpath, and dashesOf turns the result back into lists of points to compare with
 * the expected ones. A second test covers the patterns and sizes that are refused.
 */
#include "chart/canvas/path_dashing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

// GoogleTest finds this by argument-dependent lookup, so it stands outside the unnamed namespace;
// failed comparisons then show coordinates.
void PrintTo(const PixelPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

FlatPath flat(const std::vector<PixelPoint>& points, bool closed = false) {
  FlatPath path;
  path.points = points;
  path.subpaths.push_back({0, points.size(), closed});
  return path;
}

/// Each dash as its list of points.
std::vector<std::vector<PixelPoint>> dashesOf(const FlatPath& path) {
  std::vector<std::vector<PixelPoint>> dashes;
  for (const FlatPath::Range& s : path.subpaths) {
    // A dash stays open even when it was cut from a closed path.
    EXPECT_FALSE(s.closed);
    dashes.emplace_back(path.points.begin() + static_cast<long>(s.begin),
                        path.points.begin() + static_cast<long>(s.end));
  }
  return dashes;
}

using Dashes = std::vector<std::vector<PixelPoint>>;

TEST(DashPath, CutsAlongTheSegmentsFromTheOffset) {
  struct Case {
    const char* what;
    FlatPath path;
    std::vector<double> lengths;
    double offset;
    Dashes dashes;
  };
  // In the closed square, 8 around, {3, 1} draws 0 to 3 and 4 to 7. The first gap ends exactly at
  // the corner (2, 2), so the second dash starts there, and it turns into the closing side to end
  // at (0, 1).
  const Case cases[] = {
      {"on 2, off 2",
       flat({{0, 0}, {10, 0}}),
       {2, 2},
       0,
       {{{0, 0}, {2, 0}}, {{4, 0}, {6, 0}}, {{8, 0}, {10, 0}}}},
      {"an offset into the gap",
       flat({{0, 0}, {10, 0}}),
       {2, 2},
       3,
       {{{1, 0}, {3, 0}}, {{5, 0}, {7, 0}}, {{9, 0}, {10, 0}}}},
      {"a negative offset, as its period less",
       flat({{0, 0}, {5, 0}}),
       {2, 2},
       -1,
       {{{1, 0}, {3, 0}}}},
      {"an odd count runs twice: on 3 off 3",
       flat({{0, 0}, {10, 0}}),
       {3},
       0,
       {{{0, 0}, {3, 0}}, {{6, 0}, {9, 0}}}},
      {"across a corner",
       flat({{0, 0}, {3, 0}, {3, 4}}),
       {4, 1},
       0,
       {{{0, 0}, {3, 0}, {3, 1}}, {{3, 2}, {3, 4}}}},
      {"around a closed square, not joined at the start",
       flat({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true),
       {3, 1},
       0,
       {{{0, 0}, {2, 0}, {2, 1}}, {{2, 2}, {0, 2}, {0, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlatPath out;
    ASSERT_TRUE(dashPath(c.path, c.lengths, c.offset, out));
    EXPECT_EQ(dashesOf(out), c.dashes);
  }
}

TEST(DashPath, PatternsThatDrawNoDashesLeaveTheLineSolid) {
  // Each list fails one condition: no entries, nothing above zero, a negative length, NaN or
  // infinity.
  for (const std::vector<double>& lengths :
       std::vector<std::vector<double>>{{},
                                        {0},
                                        {0, 0},
                                        {-1, 2},
                                        {2, std::nan("")},
                                        {1, std::numeric_limits<double>::infinity()}}) {
    EXPECT_FALSE(drawsDashes(lengths));
    FlatPath out;
    EXPECT_FALSE(dashPath(flat({{0, 0}, {10, 0}}), lengths, 0, out));
  }
  // A zero entry is accepted as long as another one is positive.
  EXPECT_TRUE(drawsDashes(std::vector<double>{0, 2}));
  // Far too many dashes: the line is drawn solid rather than cut for ever.
  FlatPath out;
  // 1e9 pixels at a period of 0.002 would give about 1e12 pieces, far above the limit of 1e6.
  EXPECT_FALSE(dashPath(flat({{0, 0}, {1e9, 0}}), std::vector<double>{0.001, 0.001}, 0, out));
}

}  // namespace
