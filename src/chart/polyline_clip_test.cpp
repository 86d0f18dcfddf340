/*
 * Checks clipPolyline against pieces worked out by hand for a ten by ten area, covering splits,
 * corners, the tolerance and lines that leave nothing.
 */
#include "chart/polyline_clip.h"

#include <gtest/gtest.h>

namespace {

constexpr Rect kArea{0, 0, 10, 10};

// The size assertions return from this helper before any index could run past the shorter list.
// The allowed error of 1e-12 is far below the inside tolerance, so a point kept at 10 + 2e-8 is
// still told apart from one cut to 10.
void expectPieces(const std::vector<Polyline>& actual, const std::vector<Polyline>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    ASSERT_EQ(actual[i].size(), expected[i].size()) << "piece " << i;
    for (size_t j = 0; j < actual[i].size(); ++j) {
      EXPECT_NEAR(actual[i][j].x, expected[i][j].x, 1e-12) << "piece " << i << " point " << j;
      EXPECT_NEAR(actual[i][j].y, expected[i][j].y, 1e-12) << "piece " << i << " point " << j;
    }
  }
}

// In the second line, (1, 5) to (3, 15) meets the top halfway, at (2, 10), and (7, -5) to (9, 5)
// meets the bottom halfway, at (8, 0).
TEST(ClipPolyline, LeavingAndReturningGivesPiecesEndingOnTheEdge) {
  // Out through the right edge at y = 2, back in at y = 8.
  expectPieces(clipPolyline({{2, 2}, {12, 2}, {12, 8}, {2, 8}}, kArea),
               {{{2, 2}, {10, 2}}, {{10, 8}, {2, 8}}});
  // Out through the top, back through the bottom (after passing below the area).
  expectPieces(clipPolyline({{1, 5}, {3, 15}, {5, 15}, {5, -5}, {7, -5}, {9, 5}}, kArea),
               {{{1, 5}, {2, 10}}, {{5, 10}, {5, 0}}, {{8, 0}, {9, 5}}});
}

TEST(ClipPolyline, Cases) {
  struct Case {
    const char* what;
    Polyline line;
    std::vector<Polyline> pieces;
  };
  // With a tolerance of 3e-8, an overshoot of 2e-8 is kept unchanged, while 4e-8 is cut back to
  // the edge itself. In the wholly outside line, the last segment passes the right, left and
  // bottom edges and is dropped only by the top one.
  const Case cases[] = {
      {"inside", {{1, 1}, {5, 9}, {9, 1}}, {{{1, 1}, {5, 9}, {9, 1}}}},
      {"on the edges", {{0, 0}, {10, 0}, {10, 10}}, {{{0, 0}, {10, 0}, {10, 10}}}},
      {"crossing the right edge", {{4, 4}, {12, 8}}, {{{4, 4}, {10, 7}}}},
      {"through both sides", {{-5, 5}, {15, 5}}, {{{0, 5}, {10, 5}}}},
      {"through bottom and top", {{5, -10}, {5, 20}}, {{{5, 0}, {5, 10}}}},
      {"entering at a corner", {{-2, -2}, {4, 4}}, {{{0, 0}, {4, 4}}}},
      {"inside by the tolerance", {{5, 5}, {10 + 2e-8, 5}}, {{{5, 5}, {10 + 2e-8, 5}}}},
      {"outside by more", {{5, 5}, {10 + 4e-8, 5}}, {{{5, 5}, {10, 5}}}},
      {"wholly outside", {{11, 1}, {15, 9}, {12, 12}, {-3, 14}}, {}},
      {"one point", {{5, 5}}, {}},
      {"no point", {}, {}},
      {"backwards in x", {{9, 5}, {1, 5}, {-1, 5}}, {{{9, 5}, {1, 5}, {0, 5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectPieces(clipPolyline(c.line, kArea), c.pieces);
  }
}

}  // namespace
