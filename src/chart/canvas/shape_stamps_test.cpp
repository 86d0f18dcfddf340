#include "chart/canvas/shape_stamps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "chart/canvas/canvas_pixels.h"

namespace {

// Fills the shape made of the grid edges, all of them inside the image (0 <= x < 64 * width,
// likewise y), with the fill rule, from a stamp when one matches: the stamps' keeping and
// reuse driven by the edges alone, keyed by the edges relative to the pixel of their smallest
// corner.
void fillGridShape(Rasteriser& rasteriser, ShapeStamps& stamps, Image& image,
                   std::span<const GridEdge> edges, FillRule rule, Colour colour) {
  // The origin: the pixel holding the smallest x and y of any end.
  int32_t minX = INT32_MAX, minY = INT32_MAX;
  for (const GridEdge& e : edges) {
    minX = std::min({minX, e.x0, e.x1});
    minY = std::min({minY, e.y0, e.y1});
  }
  const int32_t column0 = minX >> 6, row0 = minY >> 6;
  const int32_t dx = column0 * 64, dy = row0 * 64;
  std::vector<int32_t>& key = stamps.key;
  key.clear();
  key.push_back(static_cast<int32_t>(rule == FillRule::nonZero ? StampKind::nonZeroEdges
                                                               : StampKind::evenOddEdges));
  for (const GridEdge& e : edges) {
    if (e.y0 == e.y1) continue;  // a horizontal edge adds nothing
    key.insert(key.end(), {e.x0 - dx, e.y0 - dy, e.x1 - dx, e.y1 - dy});
  }
  const StampLookup lookup = findStamp(stamps, key);
  if (lookup.stamp != nullptr) {
    paintStamp(image, *lookup.stamp, row0, column0, colour);
    ++stamps.reused;
    return;
  }
  compositeAndKeep(rasteriser, stamps, image, rule, colour, lookup, key, row0, column0, [&] {
    for (const GridEdge& e : edges) addGridEdge(rasteriser, e);
  });
}

Image whiteImage(int width, int height) {
  return {width, height,
          std::vector<uint8_t>(static_cast<size_t>(width) * height * kImageBytesPerPixel, 255)};
}

std::vector<GridEdge> closedEdges(const std::vector<std::pair<int32_t, int32_t>>& corners) {
  std::vector<GridEdge> edges;
  for (size_t i = 0; i < corners.size(); ++i) {
    const auto& [x0, y0] = corners[i];
    const auto& [x1, y1] = corners[(i + 1) % corners.size()];
    edges.push_back({x0, y0, x1, y1});
  }
  return edges;
}

std::vector<GridEdge> moved(std::vector<GridEdge> edges, int32_t dx, int32_t dy) {
  for (GridEdge& e : edges) e = {e.x0 + dx, e.y0 + dy, e.x1 + dx, e.y1 + dy};
  return edges;
}

// The same shape scan-converted afresh: the reference.
void fillFresh(Image& image, const std::vector<GridEdge>& edges, FillRule rule, Colour colour) {
  Rasteriser r = makeRasteriser(image.width, image.height);
  compositeShape(r, image, rule, colour, [&] {
    for (const GridEdge& e : edges) addGridEdge(r, e);
  });
}

// Draws each shape on both images, stamped on one and afresh on the other; the pixels must
// agree after every shape. The stamped side scan-converts in bands of `bandRows` rows, the
// fresh side the whole image at once.
void expectSameAsFresh(const std::vector<std::vector<GridEdge>>& shapes, FillRule rule,
                       Colour colour, ShapeStamps& stamps, int bandRows = 48) {
  Image stamped = whiteImage(64, 48), fresh = whiteImage(64, 48);
  Rasteriser r = makeRasteriser(64, 48, 0, static_cast<size_t>(64 * bandRows));
  for (size_t i = 0; i < shapes.size(); ++i) {
    fillGridShape(r, stamps, stamped, shapes[i], rule, colour);
    fillFresh(fresh, shapes[i], rule, colour);
    ASSERT_EQ(stamped.pixels, fresh.pixels) << "shape " << i;
  }
}

TEST(ShapeStamps, ReusedOnlyAtWholePixelMovesAndAlwaysExact) {
  // A small irregular pentagon with corners off the pixel lines, and a self-overlapping star
  // (where the rules differ).
  const std::vector<GridEdge> pentagon =
      closedEdges({{70, 65}, {250, 90}, {300, 200}, {150, 310}, {81, 180}});
  const std::vector<GridEdge> star =
      closedEdges({{200, 70}, {260, 330}, {70, 150}, {330, 150}, {140, 330}});
  std::vector<std::vector<GridEdge>> shapes;
  for (const auto& shape : {pentagon, star}) {
    shapes.push_back(shape);
    shapes.push_back(moved(shape, 64 * 3, 64 * 2));        // whole pixels: the same key, kept now
    shapes.push_back(moved(shape, 64 * 20, 0));            // and from here on the stamp serves
    shapes.push_back(moved(shape, 64 * 5 + 17, 64 + 40));  // a new phase: its own stamp
    shapes.push_back(moved(shape, 64 * 9 + 17, 64 * 4 + 40));
    shapes.push_back(moved(shape, 64 * 2 + 17, 64 * 6 + 40));
  }
  const Colour halfRed{128, 0, 0, 128};
  for (FillRule rule : {FillRule::nonZero, FillRule::evenOdd}) {
    for (Colour colour : {kBlack, halfRed}) {
      // The whole image at once, and bands of 3 rows, across which every shape reaches.
      for (int bandRows : {48, 3}) {
        ShapeStamps stamps;
        expectSameAsFresh(shapes, rule, colour, stamps, bandRows);
        EXPECT_EQ(stamps.reused, 4u);
        EXPECT_EQ(stamps.stamps.size(), 4u);
      }
    }
  }
  // A shape is kept only when its key comes a second time: a chart whose every ring has a
  // phase of its own keeps nothing.
  ShapeStamps once;
  expectSameAsFresh({pentagon, moved(pentagon, 64 * 5 + 17, 64 + 40), star}, FillRule::nonZero,
                    kBlack, once);
  EXPECT_TRUE(once.stamps.empty());
  // One set of stamps for both rules: the same edges under the other rule are not the same
  // shape.
  ShapeStamps shared;
  expectSameAsFresh({star}, FillRule::nonZero, kBlack, shared);
  expectSameAsFresh({moved(star, 64, 64)}, FillRule::evenOdd, kBlack, shared);
  EXPECT_EQ(shared.reused, 0u);
}

TEST(ShapeStamps, ShapesOpenToTheRightAreNotReused) {
  // An open contour: its cover runs on to the image's right side, wherever that is from it.
  const std::vector<GridEdge> open = {{100, 64, 100, 192}};
  ShapeStamps stamps;
  expectSameAsFresh({open, moved(open, 64 * 10, 64), moved(open, 64 * 2, 64 * 5)},
                    FillRule::nonZero, kBlack, stamps);
  EXPECT_EQ(stamps.reused, 0u);
  EXPECT_TRUE(stamps.stamps.empty());
}

TEST(ShapeStamps, LargeShapesAreNotKept) {
  // A square of 40 pixels a side covers more than a stamp may hold.
  const std::vector<GridEdge> large = closedEdges({{10, 10}, {2570, 10}, {2570, 2570}, {10, 2570}});
  ShapeStamps stamps;
  expectSameAsFresh({large, moved(large, 64 * 3, 64 * 2)}, FillRule::nonZero, kBlack, stamps);
  EXPECT_EQ(stamps.reused, 0u);
  EXPECT_TRUE(stamps.stamps.empty());
}

TEST(ShapeStamps, ShapesReachingTooFarInAWideImageAreNotKept) {
  // A thin bar through 70 rows of an image 16384 pixels wide: its last rows lie too many pixels
  // from its first for a run's offset, so it is drawn afresh each time, never from a stamp.
  constexpr int kWidth = 16384, kHeight = 80;
  const std::vector<GridEdge> bar = closedEdges({{100, 70}, {190, 70}, {190, 4550}, {100, 4550}});
  ShapeStamps stamps;
  Image stamped = whiteImage(kWidth, kHeight), fresh = whiteImage(kWidth, kHeight);
  Rasteriser r = makeRasteriser(kWidth, kHeight);
  for (const std::vector<GridEdge>& shape : {bar, moved(bar, 64 * 7, 64), moved(bar, 64 * 9, 0)}) {
    fillGridShape(r, stamps, stamped, shape, FillRule::nonZero, kBlack);
    fillFresh(fresh, shape, FillRule::nonZero, kBlack);
  }
  EXPECT_EQ(stamped.pixels, fresh.pixels);
  EXPECT_TRUE(stamps.stamps.empty());
  EXPECT_EQ(stamps.reused, 0u);
}

TEST(ShapeStamps, RandomShapesBeyondTheStampLimitStayExact) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> corner(0, 8 * 64 - 1), shift(0, 30);
  std::vector<std::vector<GridEdge>> shapes;
  for (int i = 0; i < 300; ++i) {
    std::vector<std::pair<int32_t, int32_t>> corners;
    for (int k = 0; k < 3 + i % 5; ++k) corners.emplace_back(corner(random), corner(random));
    const std::vector<GridEdge> shape = closedEdges(corners);
    shapes.push_back(shape);
    shapes.push_back(moved(shape, 64 * shift(random), 64 * (shift(random) % 20)));
    shapes.push_back(moved(shape, 64 * shift(random), 64 * (shift(random) % 20)));
  }
  ShapeStamps stamps;
  stamps.maxSlots = 64;  // few slots: long probes, and most shapes find no room
  expectSameAsFresh(shapes, FillRule::nonZero, Colour{0, 60, 0, 200}, stamps);
  EXPECT_GT(stamps.reused, 0u);
  EXPECT_EQ(stamps.stamps.size(), 32u);
  ShapeStamps banded;  // the same in bands of 5 rows
  banded.maxSlots = 64;
  expectSameAsFresh(shapes, FillRule::nonZero, Colour{0, 60, 0, 200}, banded, 5);
  EXPECT_EQ(banded.reused, stamps.reused);
}

}  // namespace

TEST(ShapeStamps, ABoxHoldsAColourOnlyWhenEveryPixelDoes) {
  // Boxes of every width from one pixel to more than a row of words, over an image of the
  // colour but for one pixel of a colour one off in one channel: the box holds the colour
  // exactly when that pixel lies outside it; never for a translucent colour.
  const Colour colour{241, 90, 96, 255};
  Image image{48, 12, {}};
  for (int i = 0; i < image.width * image.height; ++i) {
    image.pixels.insert(image.pixels.end(), {colour.r, colour.g, colour.b});
  }
  std::mt19937 random(5);
  for (int trial = 0; trial < 4000; ++trial) {
    const int width = 1 + trial % 40, height = 1 + static_cast<int>(random() % 8);
    const PixelBox box{static_cast<int>(random() % 4), 0, static_cast<int>(random() % 8), 0};
    const PixelBox placed{box.firstRow, box.firstRow + height - 1, box.firstColumn,
                          box.firstColumn + width - 1};
    const int row = static_cast<int>(random() % 12), column = static_cast<int>(random() % 48);
    const size_t channel = random() % 3;
    uint8_t& byte = image.pixels[pixelOffset(image, row, column) + channel];
    byte ^= 1;
    const bool inside = row >= placed.firstRow && row <= placed.lastRow &&
                        column >= placed.firstColumn && column <= placed.lastColumn;
    ASSERT_EQ(holdsColour(image, placed, colour), !inside)
        << "trial " << trial << ": " << width << " x " << height << ", pixel " << column << ","
        << row;
    byte ^= 1;
    EXPECT_TRUE(holdsColour(image, placed, colour));
    EXPECT_FALSE(holdsColour(image, placed, Colour{241, 90, 96, 254}));
  }
}
