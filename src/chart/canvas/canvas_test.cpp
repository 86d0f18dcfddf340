#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <utility>

#include "chart/canvas/path_flattening.h"
#include "chart/canvas/raster_canvas.h"
#include "chart/canvas/stroker.h"
#include "chart/canvas/test_canvas.h"
#include "chart/fonts/test_font.h"

namespace {

constexpr double kPx = 0.75;  // one pixel in points

RasterCanvas newCanvas(double width = 288, double height = 288) {
  Result<RasterCanvas> canvas = createRasterCanvas(width, height);
  EXPECT_TRUE(canvas.ok());
  return std::move(canvas).value();
}

const uint8_t* pixel(const RasterCanvas& c, int x, int y) {
  return &c.image().pixels[pixelOffset(c.image(), y, x)];
}

// Pixels whose red byte is not 255, as (x, y, red).
std::vector<std::array<int, 3>> painted(const RasterCanvas& c) {
  std::vector<std::array<int, 3>> out;
  for (int y = 0; y < c.image().height; ++y) {
    for (int x = 0; x < c.image().width; ++x) {
      if (pixel(c, x, y)[0] != 255) out.push_back({x, y, pixel(c, x, y)[0]});
    }
  }
  return out;
}

// A rectangle in points from pixel column x0 to x1 and pixel row y0 to y1 (rows from the top).
Path pixelRectangle(double x0, double y0, double x1, double y1, double heightPx = 384) {
  Path p;
  p.moveTo(x0 * kPx, (heightPx - y0) * kPx);
  p.lineTo(x1 * kPx, (heightPx - y0) * kPx);
  p.lineTo(x1 * kPx, (heightPx - y1) * kPx);
  p.lineTo(x0 * kPx, (heightPx - y1) * kPx);
  p.close();
  return p;
}

// A ring as the chart's markers are drawn: a move to its start, a full arc and a close.
Path ringPath(double x, double y, double radius = 2.5) {
  Path ring;
  ring.moveTo(x + radius, y);
  ring.arc(x, y, radius, 0, 2 * std::numbers::pi);
  ring.close();
  return ring;
}

// What the ring's own outline polygons give when stroked `widthPoints` wide onto the image.
void fillRingPolygons(Rasteriser& fresh, Image& image, const Path& ring, double widthPoints,
                      Colour colour) {
  fillPolygons(fresh, image,
               strokePolygons(flattenPath(ring, PixelMapping{Rotation{}, image.height}),
                              widthPoints / 72 * 96),
               FillRule::nonZero, colour);
}

TEST(Canvas, CreatesAWhiteImageAtNinetySixDpi) {
  const RasterCanvas c = newCanvas();
  EXPECT_EQ(c.image().width, 384);
  EXPECT_EQ(c.image().height, 384);
  EXPECT_EQ(c.image().pixels, std::vector<uint8_t>(384 * 384 * 3, 255));
  EXPECT_EQ(newCanvas(10, 1).image().width, 13);  // trunc(0.5 + 13.33)
  EXPECT_EQ(newCanvas(10, 1).image().height, 1);  // trunc(0.5 + 1.33)
  EXPECT_EQ(c.state.lineWidth, 1);
  EXPECT_FALSE(c.state.colour.has_value());
  EXPECT_TRUE(c.state.dashPattern.empty());
}

TEST(Canvas, RefusesSizesOfZeroOrLess) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [w, h] : {std::pair{0.0, 288.0}, {288.0, 0.0}, {-1.0, 5.0}, {nan, 5.0}}) {
    Result<RasterCanvas> c = createRasterCanvas(w, h);
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().text, "w and h must both be > 0.");
  }
  EXPECT_FALSE(createRasterCanvas(1e300, 1).ok());  // too large, never a wild cast
  EXPECT_FALSE(createRasterCanvas(std::numeric_limits<double>::infinity(), 1).ok());
}

TEST(Canvas, PointsMapFromTheBottomLeft) {
  RasterCanvas c = newCanvas();
  Path p;  // the first pixel point up and right of the origin: pixel (0, 383)
  p.moveTo(0, 0);
  p.lineTo(kPx, 0);
  p.lineTo(kPx, kPx);
  p.lineTo(0, kPx);
  p.close();
  fill(c, p);  // no colour set: black
  EXPECT_EQ(painted(c), (std::vector<std::array<int, 3>>{{0, 383, 0}}));
  EXPECT_EQ(pixel(c, 0, 383)[3], 255);
}

TEST(Canvas, FillsInTheCurrentColour) {
  RasterCanvas c = newCanvas();
  setColour(c, Colour{10, 20, 30, 255});
  fill(c, pixelRectangle(5, 5, 6, 6));
  const uint8_t* p = pixel(c, 5, 5);
  EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{10, 20, 30, 255}));
  setColour(c, std::nullopt);
  fill(c, pixelRectangle(7, 5, 8, 6));
  EXPECT_EQ(pixel(c, 7, 5)[0], 0);
}

TEST(Canvas, StrokesEndFlatAtTheirEndPoints) {
  RasterCanvas c = newCanvas();
  setLineWidth(c, kPx);  // one pixel
  Path p;
  p.moveTo(2 * kPx, (384 - 10.5) * kPx);  // through the middle of row 10
  p.lineTo(8 * kPx, (384 - 10.5) * kPx);
  stroke(c, p);
  std::vector<std::array<int, 3>> expected;
  for (int x = 2; x < 8; ++x) expected.push_back({x, 10, 0});
  EXPECT_EQ(painted(c), expected);
}

TEST(Canvas, StrokesThatDrawNothing) {
  Path line;
  line.moveTo(10, 10);
  line.lineTo(100, 50);
  Path dots;  // moves only, and segments of length zero
  dots.moveTo(10, 10);
  dots.moveTo(20, 20);
  dots.lineTo(20, 20);
  dots.lineTo(20, 20);
  dots.close();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double width : {0.0, -1.0, nan}) {
    RasterCanvas c = newCanvas();
    setLineWidth(c, width);
    stroke(c, line);
    EXPECT_TRUE(painted(c).empty()) << width;
  }
  RasterCanvas c = newCanvas();
  stroke(c, dots);
  EXPECT_TRUE(painted(c).empty());
}

TEST(Canvas, RotationTurnsCounterClockwiseAboutTheOrigin) {
  RasterCanvas c = newCanvas();
  push(c);
  rotate(c, std::numbers::pi / 2);
  // After a quarter turn (x, y) lands where (-y, x) did: this lands on pixel (0, 383).
  Path p;
  p.moveTo(0, 0);
  p.lineTo(kPx, 0);
  p.lineTo(kPx, -kPx);
  p.lineTo(0, -kPx);
  p.close();
  fill(c, p);
  pop(c);
  fill(c, pixelRectangle(10, 10, 11, 11));
  EXPECT_EQ(painted(c), (std::vector<std::array<int, 3>>{{10, 10, 0}, {0, 383, 0}}));
}

TEST(Canvas, PushAndPopRestoreTheWholeState) {
  RasterCanvas c = newCanvas();
  push(c);
  setLineWidth(c, 3);
  setColour(c, kWhite);
  setDashPattern(c, {1, 2}, 0.5);
  rotate(c, 1);
  pop(c);
  EXPECT_EQ(c.state.lineWidth, 1);
  EXPECT_FALSE(c.state.colour.has_value());
  EXPECT_TRUE(c.state.dashPattern.empty());
  EXPECT_EQ(c.state.rotation.xx, 1);
  EXPECT_EQ(c.state.rotation.xy, 0);
  pop(c);  // one pop too many changes nothing
  EXPECT_EQ(c.state.lineWidth, 1);
}

TEST(Canvas, UnknownFontNameIsRefused) {
  RasterCanvas c = newCanvas();
  const FontFace face{"Comic-Sans", 12, std::make_shared<TrueTypeFont>()};
  const Status s = drawText(c, face, 10, 10, "x");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text, "Font name Comic-Sans is unknown");
  const FontFace known{"Times-Roman", 12, std::make_shared<TrueTypeFont>()};
  EXPECT_TRUE(drawText(c, known, 10, 10, "").ok());
}

TEST(Canvas, RotatedTextRunsFromBottomToTop) {
  RasterCanvas c = newCanvas();
  rotate(c, std::numbers::pi / 2);
  const PixelPoint origin{100, 200};
  const PixelPoint along = placeTextPoint(origin, c.state.rotation, {10, 0});
  const PixelPoint up = placeTextPoint(origin, c.state.rotation, {0, 4});
  EXPECT_NEAR(along.x, 100, 1e-12);
  EXPECT_DOUBLE_EQ(along.y, 190);  // up the image
  EXPECT_DOUBLE_EQ(up.x, 96);      // the glyphs' tops face left
  EXPECT_NEAR(up.y, 200, 1e-12);
  const PixelPoint plain = placeTextPoint(origin, Rotation{}, {10, 4});
  EXPECT_EQ(plain, (PixelPoint{110, 196}));
}

// A font of one square glyph, 10 pixels wide at 12 points (1024 units per em: one font unit
// is 1/64 pixel), advancing by half its width, so that two of them overlap.
FontFace squareFace() {
  SyntheticFontDesign design;
  design.unitsPerEm = 1024;
  design.glyphs = {Bytes{},
                   simpleGlyph({{{0, 0, true}, {640, 0, true}, {640, 640, true}, {0, 640, true}}})};
  design.advances = {0, 320};
  design.characters = {{u'A', 1}};
  return FontFace{"Times-Roman", 12, std::make_shared<TrueTypeFont>(syntheticFont(design))};
}

TEST(Canvas, OverlappingGlyphsOfOneTextLeaveTheirCommonAreaUnpainted) {
  RasterCanvas c = newCanvas();
  // The baseline starts at pixel (100, 200); the squares cover rows 190 to 200, the first
  // columns 100 to 110, the second 105 to 115.
  ASSERT_TRUE(drawText(c, squareFace(), 100 * kPx, (384 - 200) * kPx, "AA").ok());
  EXPECT_EQ(pixel(c, 102, 195)[0], 0);
  EXPECT_EQ(pixel(c, 107, 195)[0], 255);
  EXPECT_EQ(pixel(c, 112, 195)[0], 0);
  EXPECT_EQ(pixel(c, 112, 189)[0], 255);  // nothing above the glyphs' tops
  EXPECT_EQ(painted(c).size(), 2u * 5 * 10);
}

TEST(Canvas, GlyphFailureLineIsDatedInLocalTime) {
  // 2026-03-04 05:06:07 in local time, whatever the zone.
  std::tm moment{};
  moment.tm_year = 2026 - 1900;
  moment.tm_mon = 2;
  moment.tm_mday = 4;
  moment.tm_hour = 5;
  moment.tm_min = 6;
  moment.tm_sec = 7;
  moment.tm_isdst = -1;
  EXPECT_EQ(glyphFailureLine(std::mktime(&moment), "truetype: bad glyph"),
            "2026/03/04 05:06:07 truetype: bad glyph\n");
}

// --- Geometry

std::vector<Subpath> ring(double cx, double cy, double radius) {
  Path p;
  p.moveTo(cx + radius, cy);
  p.arc(cx, cy, radius, 0, 2 * std::numbers::pi);
  p.close();
  return flattenPath(p, PixelMapping{Rotation{}, 384});
}

int segmentsOfNonZeroLength(const Subpath& s) {
  int n = 0;
  for (size_t i = 0; i < s.points.size(); ++i) {
    const bool last = i + 1 == s.points.size();
    if (last && !s.closed) break;
    n += !(s.points[i] == s.points[last ? 0 : i + 1]);
  }
  return n;
}

TEST(Geometry, SmallCircleBecomesTwelveSegments) {
  const std::vector<Subpath> subpaths = ring(100, 100, 2.5);
  ASSERT_EQ(subpaths.size(), 1u);
  EXPECT_TRUE(subpaths[0].closed);
  EXPECT_EQ(segmentsOfNonZeroLength(subpaths[0]), 12);
  // The arc's eleven inner points lie at k * 0.5394 radian.
  const PixelPoint third = subpaths[0].points[3];  // move, arc start, k = 1, k = 2
  const double step = 2 * std::acos((2.5 / 72 * 96) / (2.5 / 72 * 96 + 0.125));
  EXPECT_NEAR(step, 0.5394, 5e-5);
  EXPECT_DOUBLE_EQ(third.x, (100 + 2.5 * std::cos(2 * step)) / 72 * 96);
  // Stroked: two side lists of 2 x 12 corners plus the repeated first ones.
  const std::vector<Polygon> outline = strokePolygons(subpaths, 0.5 / 72 * 96);
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_EQ(outline[0].size(), 50u);
}

TEST(Geometry, ArcsFollowTheirSweep) {
  Path p;
  // A clockwise quarter from the left point to the top.
  p.arc(0, 0, 36, std::numbers::pi, -std::numbers::pi / 2);
  const std::vector<Subpath> s = flattenPath(p, PixelMapping{Rotation{}, 0});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NEAR(s[0].points.front().x, -48, 1e-12);
  EXPECT_NEAR(s[0].points.back().y, -48, 1e-12);  // y = 36 points is 48 pixels up
  for (size_t i = 1; i < s[0].points.size(); ++i) {
    EXPECT_NEAR(std::hypot(s[0].points[i].x, s[0].points[i].y), 48, 1e-9);
    EXPECT_GT(s[0].points[i].x, s[0].points[i - 1].x);
  }
  // Absurd radii and sweeps stay bounded.
  Path huge;
  huge.arc(0, 0, 1e200, 0, 1e10);
  huge.arc(0, 0, 1, 0, std::numeric_limits<double>::quiet_NaN());
  huge.arc(0, 0, -5, 0, 3);
  const std::vector<Subpath> h = flattenPath(huge, PixelMapping{Rotation{}, 0});
  EXPECT_LE(h[0].points.size(), 3u * kMaxArcSegments + 6);
}

TEST(Geometry, StrokeOutlineHasFlatEndsAndBevelledJoins) {
  const std::vector<Subpath> corner = {{{{0, 0}, {10, 0}, {10, 0}, {10, 10}}, false}};
  const std::vector<Polygon> outline = strokePolygons(corner, 2);
  ASSERT_EQ(outline.size(), 1u);
  // First side (P + n per segment), then the second side backwards; the repeated point is
  // a zero-length segment and adds nothing. (10, -1) -> (11, 0) is the bevel.
  const Polygon expected = {{0, -1}, {10, -1}, {11, 0}, {11, 10}, {9, 10}, {9, 0}, {10, 1}, {0, 1}};
  EXPECT_EQ(outline[0], expected);

  const std::vector<Subpath> square = {{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true}};
  const std::vector<Polygon> closed = strokePolygons(square, 2);
  ASSERT_EQ(closed.size(), 1u);
  const Polygon expectedClosed = {{0, -1}, {4, -1}, {5, 0},  {5, 4}, {4, 5}, {0, 5},
                                  {-1, 4}, {-1, 0}, {0, -1}, {0, 1}, {1, 0}, {1, 4},
                                  {0, 3},  {4, 3},  {3, 4},  {3, 0}, {4, 1}, {0, 1}};
  EXPECT_EQ(closed[0], expectedClosed);
}

TEST(Canvas, ClosedStrokeLeavesItsInsideAlone) {
  RasterCanvas c = newCanvas();
  setLineWidth(c, 2 * kPx);  // two pixels, one either side of the pixel lines below
  stroke(c, pixelRectangle(10, 10, 20, 20));
  for (int y = 9; y < 21; ++y) {
    for (int x = 9; x < 21; ++x) {
      const bool onFrame = x < 11 || x > 18 || y < 11 || y > 18;
      const bool outerCorner = (x == 9 || x == 20) && (y == 9 || y == 20);  // bevelled
      EXPECT_EQ(pixel(c, x, y)[0], outerCorner ? 127 : onFrame ? 0 : 255) << x << "," << y;
    }
  }
  EXPECT_EQ(painted(c).size(), 12u * 12 - 8 * 8);
}

// The stroke as the stroker's outline polygons, filled afresh: the reference for stroke(),
// which streams the same edges and may serve small shapes from stamps.
void strokeByPolygons(Image& image, const Path& path, double width, Colour colour) {
  const std::vector<Polygon> polygons =
      strokePolygons(flattenPath(path, PixelMapping{Rotation{}, image.height}), width / 72 * 96);
  fillPolygons(image, polygons, FillRule::nonZero, colour);
}

TEST(Canvas, StrokesAgreeWithTheirOutlinePolygonsFilledAfresh) {
  std::mt19937 random(12);
  std::uniform_real_distribution<double> position(-10, 298), unit(0, 1);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::pair<Path, double>> strokes;  // the path and its line width
  // Rings of the chart's size at fractional positions, many of them whole pixels apart (the
  // same stamp), and some over the image's sides.
  for (int i = 0; i < 300; ++i) {
    const double x = i % 3 == 0 ? 100.3 + 0.75 * (i % 40) : position(random);
    const double y = i % 3 == 0 ? 50.1 + 0.75 * (i % 7) : position(random);
    Path ring;
    ring.moveTo(x + 2.5, y);
    ring.arc(x, y, i % 50 == 0 ? 7 : 2.5, 0, 2 * std::numbers::pi);
    ring.close();
    strokes.emplace_back(ring, 0.5);
  }
  // Open lines with repeated points, long and short, steep and level; the second so long that
  // the canvas draws it, and all after it, on the cells of the whole image, not in bands.
  for (int i = 0; i < 40; ++i) {
    Path line;
    const int points = i % 2 == 0 ? 3 : i == 1 ? 6000 : 600;
    double y = position(random);
    for (int k = 0; k < points; ++k) {
      const double x = 5 + 280.0 * k / points;
      if (unit(random) < 0.5) y = position(random);
      k == 0 ? line.moveTo(x, y) : line.lineTo(x, y);
      if (k % 7 == 3) line.lineTo(x, y);
    }
    strokes.emplace_back(line, 1);
  }
  // Several subpaths in one stroke, a closed one among them; a corner that is not finite,
  // which drops its own subpath only; a path far beyond the image.
  Path several = pixelRectangle(10, 10, 30, 25);
  several.moveTo(40, 40);
  several.lineTo(80, 41);
  several.moveTo(50, 50);
  several.lineTo(inf, 60);
  several.lineTo(70, 70);
  strokes.emplace_back(several, 2);
  Path far;
  far.moveTo(-1e9, 100);
  far.lineTo(1e9, 150);
  strokes.emplace_back(far, 3);

  // The chart's canvas, and one too large for the stamps' corner words.
  for (double size : {288.0, 600.0}) {
    RasterCanvas c = newCanvas(size, size);
    Image reference = c.image();
    for (size_t i = 0; i < strokes.size(); ++i) {
      const Colour colour = i % 5 == 4 ? Colour{0, 40, 0, 160} : Colour{241, 90, 96, 255};
      setColour(c, colour);
      setLineWidth(c, strokes[i].second);
      stroke(c, strokes[i].first);
      strokeByPolygons(reference, strokes[i].first, strokes[i].second, colour);
      ASSERT_EQ(c.image().pixels, reference.pixels) << size << " points, stroke " << i;
    }
    if (size == 288) {
      EXPECT_GT(c.statistics().stampsReused, 50u);
    }
  }

  // strokePolyline is stroke() of the path through the points.
  RasterCanvas byPolyline = newCanvas();
  const Path& line = strokes[301].first;
  strokePolyline(byPolyline, line.elements.size(), [&line](size_t i) {
    return PathPoint{line.elements[i].x, line.elements[i].y};
  });
  RasterCanvas byPath = newCanvas();
  stroke(byPath, line);
  EXPECT_EQ(byPolyline.image().pixels, byPath.image().pixels);
  EXPECT_NE(byPath.image().pixels, newCanvas().image().pixels);
}

TEST(Canvas, RingsPlacedOnTheirOutlineAreStrokedExactly) {
  // Rings of one shape at random centres, at centres on and between grid lines, near the
  // image's sides and low enough that the arc's end falls off its start: each must paint what
  // its own outline polygon gives, whether placed or stroked as any path. Canvases of several
  // sizes, the largest with coordinates in the thousands of pixels; two radii and widths.
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> unit(0, 1);
  for (const double size : {288.0, 96.0, 3072.0}) {
    for (const auto& [radius, width] : {std::pair{2.5, 0.5}, std::pair{4.0, 1.5}}) {
      const double height = std::min(size, 96.0);  // the reference fills afresh each time
      RasterCanvas c = newCanvas(size, height);
      Image reference = c.image();
      Rasteriser fresh = makeRasteriser(reference.width, reference.height);
      for (int i = 0; i < 1500; ++i) {
        double x = -2 + (size + 4) * unit(random), y = -2 + (height + 4) * unit(random);
        if (i % 4 == 1) {  // on the grid, or half way between its lines
          x = std::floor(x * 128) / 128 * kPx;
          y = std::floor(y * 64) / 64 * kPx;
        }
        if (i % 9 == 2) y = 3 + 6 * unit(random);     // the arc's end is not its start
        if (i % 5 == 3) x = 40.25 + 0.75 * (i % 11);  // whole pixels apart: stamps
        const Path ring = ringPath(x, y, radius);
        const Colour colour = i % 7 == 0 ? Colour{0, 40, 0, 160} : Colour{241, 90, 96, 255};
        setColour(c, colour);
        setLineWidth(c, width);
        stroke(c, ring);
        fillRingPolygons(fresh, reference, ring, width, colour);
        ASSERT_EQ(c.image().pixels, reference.pixels) << size << " points, ring " << i;
      }
      EXPECT_GT(c.statistics().ringsPlaced, 500u)
          << size << " points";  // most of those off the grid
    }
  }
}

TEST(Canvas, RingsSweptAlongFewHeightsAreStampedExactly) {
  // A chart's markers: rings from left to right in small steps through a pixel, each at one of
  // three heights, then again a few whole pixels on. Most come from the stamps of their
  // placement rows, whose runs are laid out anew as they grow; each must still paint what its
  // own outline polygon gives.
  RasterCanvas c = newCanvas(96, 96);
  Image reference = c.image();
  Rasteriser fresh = makeRasteriser(reference.width, reference.height);
  std::mt19937 random(8);
  const double heights[] = {20.3, 41.17, 60.0};
  setLineWidth(c, 0.5);
  for (int i = 0; i < 4000; ++i) {
    const double x = 10 + kPx * (i / 100 % 13) + 0.0075 * (i % 100), y = heights[random() % 3];
    const Path ring = ringPath(x, y);
    const Colour colour = i < 3000 ? Colour{241, 90, 96, 255} : Colour{0, 40, 0, 160};
    setColour(c, colour);
    stroke(c, ring);
    fillRingPolygons(fresh, reference, ring, 0.5, colour);
    ASSERT_EQ(c.image().pixels, reference.pixels) << "ring " << i;
  }
  EXPECT_GT(c.statistics().stampsReused, 2000u);
}

TEST(Canvas, RingsOverTheirOwnColourPaintAsTheirOutlinesDo) {
  // A band already of the series colour, as the line of a noisy rate leaves it, and rings
  // entering it across each of its sides in small steps, each drawn on the band alone: those
  // wholly over it change nothing and are not painted, the others paint what their own outline
  // polygons give.
  RasterCanvas c = newCanvas(96, 96);
  const Colour colour{241, 90, 96, 255};
  setColour(c, colour);
  fill(c, pixelRectangle(20, 30, 100, 70, 128));
  const Image band = c.image();
  Image reference = band;
  Rasteriser fresh = makeRasteriser(reference.width, reference.height);
  setLineWidth(c, 0.5);
  for (int i = 0; i < 3000; ++i) {
    const double in = 0.0133 * (i / 4);  // 10 pixels in 750 steps
    const double across[4][2] = {
        {16 + in, 50.3}, {104 - in, 50.3}, {60.3, 26 + in}, {60.3, 74 - in}};
    const double x = across[i % 4][0] * kPx, y = (128 - across[i % 4][1]) * kPx;
    const Path ring = ringPath(x, y);
    c.setImage(band);
    reference = band;
    stroke(c, ring);
    fillRingPolygons(fresh, reference, ring, 0.5, colour);
    ASSERT_EQ(c.image().pixels, reference.pixels) << "ring " << i;
  }
  EXPECT_GT(c.statistics().ringsUnchanged, 400u);
  EXPECT_GT(c.statistics().ringsPlaced - c.statistics().ringsUnchanged, 2000u);
}

TEST(Canvas, ARingOverItsColourIsPaintedAgainOnceSomethingElseIsDrawnThere) {
  // The boxes known to hold the colour are forgotten when another colour is drawn (a fill, a
  // stroke, a line, text): the same ring then paints again where the pixels changed, as its
  // outline polygons give on a canvas that drew the rest alike.
  const Colour colour{241, 90, 96, 255};
  const Path ring = ringPath(50.3 * kPx, (128 - 50.3) * kPx);
  const Path hole = pixelRectangle(49, 45, 52, 47, 128);  // under the ring's top
  const auto drawHole = [&hole](RasterCanvas& c, int how) {
    setColour(c, kBlack);
    if (how == 0) fill(c, hole);
    if (how == 1) stroke(c, hole);
    if (how == 2) {
      strokePolyline(c, 3, [&hole](size_t i) {
        return PathPoint{hole.elements[i].x, hole.elements[i].y};
      });
    }
    if (how == 3) {
      ASSERT_TRUE(drawText(c, squareFace(), 49 * kPx, (128 - 47) * kPx, "A").ok());
    }
  };
  for (int how = 0; how < 4; ++how) {
    RasterCanvas c = newCanvas(96, 96);
    setColour(c, colour);
    fill(c, pixelRectangle(20, 30, 100, 70, 128));
    setLineWidth(c, 0.5);
    RasterCanvas reference = c;
    stroke(c, ring);  // the first of its shape makes the outline
    stroke(c, ring);  // placed over the colour alone: nothing to paint, the box kept
    EXPECT_EQ(c.statistics().ringsUnchanged, 1u) << how;
    EXPECT_EQ(c.image().pixels, reference.image().pixels) << how;
    drawHole(c, how);
    drawHole(reference, how);
    setColour(c, colour);
    stroke(c, ring);
    Image expected = reference.image();
    Rasteriser fresh = makeRasteriser(expected.width, expected.height);
    fillRingPolygons(fresh, expected, ring, 0.5, colour);
    ASSERT_EQ(c.image().pixels, expected.pixels) << how;
    EXPECT_EQ(c.statistics().ringsUnchanged, 1u) << how;
  }
}

TEST(Canvas, ACopiedCanvasStrokesItsRingsOnItsOwn) {
  // The copy keeps drawing after the canvas it came from is gone, stamps and all.
  std::optional<RasterCanvas> original = newCanvas();
  RasterCanvas fresh = newCanvas();
  for (RasterCanvas* c : {&*original, &fresh}) {
    setLineWidth(*c, 0.5);
    for (int i = 0; i < 200; ++i)
      stroke(*c, ringPath(50.3 + 0.75 * (i % 20), 80.1 + 0.01 * (i % 3)));
  }
  RasterCanvas copy = *original;
  original.reset();
  for (RasterCanvas* c : {&copy, &fresh}) {
    for (int i = 0; i < 200; ++i)
      stroke(*c, ringPath(150.3 + 0.75 * (i % 20), 80.1 + 0.01 * (i % 3)));
  }
  EXPECT_EQ(copy.image().pixels, fresh.image().pixels);
}

}  // namespace
