#include "chart/canvas/rasteriser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "chart/canvas/test_canvas.h"

namespace {

Image whiteImage(int width, int height) {
  return {width, height,
          std::vector<uint8_t>(static_cast<size_t>(width) * height * kImageBytesPerPixel, 255)};
}

uint8_t red(const Image& image, int x, int y) { return image.pixels[pixelOffset(image, y, x)]; }

Polygon rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

void fillOne(Image& image, const Polygon& polygon, FillRule rule = FillRule::evenOdd) {
  fillPolygons(image, std::span<const Polygon>(&polygon, 1), rule, kBlack);
}

// The red bytes row by row.
std::vector<std::vector<int>> reds(const Image& image) {
  std::vector<std::vector<int>> rows(image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) rows[y].push_back(red(image, x, y));
  }
  return rows;
}

TEST(Rasteriser, BlackOverWhiteByCoverage) {
  struct Case {
    const char* name;
    Polygon shape;
    int expected;
  };
  const Case cases[] = {
      {"full", rectangle(1, 1, 2, 2), 0},
      {"left half", rectangle(1, 1, 1.5, 2), 127},
      {"top half", rectangle(1, 1, 2, 1.5), 127},
      {"diagonal half", {{1, 1}, {2, 1}, {2, 2}}, 127},
      {"none (touches the side only)", rectangle(2, 1, 3, 2), 255},
  };
  for (const Case& c : cases) {
    Image image = whiteImage(4, 4);
    fillOne(image, c.shape);
    EXPECT_EQ(red(image, 1, 1), c.expected) << c.name;
  }
}

TEST(Rasteriser, RectangleOnTheGridPaintsExactlyItsPixels) {
  Image image = whiteImage(5, 4);
  fillOne(image, rectangle(1, 1, 3, 3));
  const std::vector<std::vector<int>> expected = {{255, 255, 255, 255, 255},
                                                  {255, 0, 0, 255, 255},
                                                  {255, 0, 0, 255, 255},
                                                  {255, 255, 255, 255, 255}};
  EXPECT_EQ(reds(image), expected);
}

TEST(Rasteriser, RectangleOffTheGrid) {
  // Columns covered 0.5, 1, 0.75; rows 0.75, 0.5. Each byte is 255 * (1 - area) from the
  // 12-bit coverage, rounded down by the blend: 0.375 -> 159, 0.75 -> 63, 0.5625 -> 111,
  // 0.25 -> 191, 0.5 -> 127.
  Image image = whiteImage(4, 3);
  fillOne(image, rectangle(0.5, 0.25, 2.75, 1.5));
  const std::vector<std::vector<int>> expected = {
      {159, 63, 111, 255}, {191, 127, 159, 255}, {255, 255, 255, 255}};
  EXPECT_EQ(reds(image), expected);
}

TEST(Rasteriser, ColourIsCompositedSourceOver) {
  Image image = whiteImage(2, 1);
  const Polygon shape = rectangle(0, 0, 1.5, 1);
  const Colour halfRed{128, 0, 0, 128};  // premultiplied
  fillPolygons(image, std::span<const Polygon>(&shape, 1), FillRule::nonZero, halfRed);
  const uint8_t* full = &image.pixels[pixelOffset(image, 0, 0)];
  const uint8_t* half = &image.pixels[pixelOffset(image, 0, 1)];
  EXPECT_EQ(std::vector<int>(full, full + 3), (std::vector<int>{255, 127, 127}));
  EXPECT_EQ(std::vector<int>(half, half + 3), (std::vector<int>{255, 191, 191}));
}

// Source-over on 16-bit widened values, written out in full with alpha: the reference for
// blendPixel's shortcuts and for its keeping no alpha.
std::array<uint8_t, 4> naiveBlend(std::array<uint8_t, 4> pixel, Colour colour, uint64_t m) {
  const uint64_t keep = 65535 - colour.a * 257u * m / 65535;
  const uint8_t source[4] = {colour.r, colour.g, colour.b, colour.a};
  for (int i = 0; i < 4; ++i) {
    pixel[i] = static_cast<uint8_t>(
        std::min<uint64_t>((pixel[i] * 257u * keep + source[i] * 257u * m) / 65535, 65535) / 257);
  }
  return pixel;
}

TEST(Rasteriser, BlendAgreesWithTheFullSourceOver) {
  const Colour colours[] = {{241, 90, 96, 255}, kBlack, {128, 0, 0, 128}, {0, 0, 0, 0}};
  // Opaque pixels, as the image holds them: the blend keeps them opaque, so that the colour
  // alone is kept.
  const std::array<uint8_t, 3> pixels[] = {
      {255, 255, 255}, {241, 90, 96}, {0, 0, 0}, {128, 0, 0}, {7, 200, 13}};
  for (const Colour& colour : colours) {
    for (const auto& start : pixels) {
      for (uint32_t coverage12 = 0; coverage12 <= 4096; coverage12 += 13) {
        for (uint32_t step : {coverage12, 4096u}) {
          const uint32_t m = widenCoverage(step);
          std::array<uint8_t, 3> blended = start;
          blendPixel(blended.data(), colour, m);
          const std::array<uint8_t, 4> naive =
              naiveBlend({start[0], start[1], start[2], 255}, colour, m);
          ASSERT_EQ(blended, (std::array<uint8_t, 3>{naive[0], naive[1], naive[2]}))
              << int(colour.r) << "," << int(colour.a) << " over " << int(start[0]) << " by " << m;
          ASSERT_EQ(naive[3], 255);
        }
      }
    }
  }
}

TEST(Rasteriser, ShapesBeyondTheImageAreClipped) {
  Image image = whiteImage(4, 4);
  fillOne(image, rectangle(-10, -10, 2, 2));
  fillOne(image, rectangle(1.5, 3, 1e9, 40));  // its right side is dropped, not its inside
  const std::vector<std::vector<int>> expected = {
      {0, 0, 255, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}, {255, 127, 0, 0}};
  EXPECT_EQ(reds(image), expected);
}

TEST(Rasteriser, HugeAndNonFiniteCoordinatesAreSafe) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Image image = whiteImage(3, 3);
  fillOne(image, {{0, 0}, {2, 0}, {nan, 2}});
  fillOne(image, {{0, 0}, {inf, 0}, {1, 2}});
  EXPECT_EQ(image.pixels, whiteImage(3, 3).pixels);
  // A triangle of enormous size still covers the image whole.
  fillOne(image, {{-1e300, 1e300}, {1e300, 1e300}, {0, -1e300}});
  EXPECT_EQ(reds(image), (std::vector<std::vector<int>>(3, std::vector<int>(3, 0))));
  // Its edge crosses the image: the half planes on either side of the diagonal.
  Image diagonal = whiteImage(3, 3);
  const double far = 0x1p40;
  fillOne(diagonal, {{-far, -far}, {far, far}, {far, -far}});
  EXPECT_EQ(reds(diagonal),
            (std::vector<std::vector<int>>{{127, 0, 0}, {255, 127, 0}, {255, 255, 127}}));
}

TEST(Rasteriser, HostileCoordinatesNeverBreakTheImage) {
  const double specials[] = {0,
                             -0.0,
                             1e308,
                             -1e308,
                             32768,
                             -32768,
                             32768.01,
                             1e-300,
                             383.99,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             0x1p62,
                             -0x1p62};
  std::mt19937 random(77);
  Rasteriser r = makeRasteriser(16, 16);
  Image image = whiteImage(16, 16);
  for (int trial = 0; trial < 2000; ++trial) {
    Polygon polygon(2 + trial % 6);
    for (PixelPoint& p : polygon) {
      auto pick = [&] {
        return random() % 3 ? -20 + 56 * (random() % 1000) / 1000.0
                            : specials[random() % std::size(specials)];
      };
      p = {pick(), pick()};
    }
    fillPolygons(r, image, std::span<const Polygon>(&polygon, 1),
                 trial % 2 ? FillRule::nonZero : FillRule::evenOdd, Colour{30, 60, 90, 255});
  }
  // Every pixel is the ground or the colour blended over it by some coverage.
  for (size_t i = 0; i < image.pixels.size(); i += kImageBytesPerPixel) {
    ASSERT_GE(image.pixels[i], 30);
    ASSERT_GE(image.pixels[i + 1], 60);
    ASSERT_GE(image.pixels[i + 2], 90);
  }
}

TEST(Rasteriser, DegenerateShapesPaintNothing) {
  Image image = whiteImage(4, 4);
  fillOne(image, {});
  fillOne(image, {{1, 1}});
  fillOne(image, {{1, 1}, {3, 3}});
  fillOne(image, rectangle(1, 1, 1, 3));
  fillOne(image, rectangle(1, 1, 1.001, 1.001));  // below the 1/64 grid
  EXPECT_EQ(image.pixels, whiteImage(4, 4).pixels);
}

TEST(Rasteriser, NonZeroAndEvenOddDifferOnOverlaps) {
  // Two squares in one pass, the same way round, overlapping in column 2.
  const std::vector<Polygon> squares = {rectangle(1, 0, 3, 1), rectangle(2, 0, 4, 1)};
  Image nonZero = whiteImage(5, 1), evenOdd = whiteImage(5, 1);
  fillPolygons(nonZero, squares, FillRule::nonZero, kBlack);
  fillPolygons(evenOdd, squares, FillRule::evenOdd, kBlack);
  EXPECT_EQ(reds(nonZero)[0], (std::vector<int>{255, 0, 0, 0, 255}));
  EXPECT_EQ(reds(evenOdd)[0], (std::vector<int>{255, 0, 255, 0, 255}));
  // Opposite ways round, the overlap cancels under both rules.
  const std::vector<Polygon> opposite = {rectangle(1, 0, 3, 1), {{2, 0}, {2, 1}, {4, 1}, {4, 0}}};
  Image cancelled = whiteImage(5, 1);
  fillPolygons(cancelled, opposite, FillRule::nonZero, kBlack);
  EXPECT_EQ(reds(cancelled)[0], (std::vector<int>{255, 0, 255, 0, 255}));
}

TEST(Rasteriser, ManyWindingsAreCappedOrFolded) {
  // Non-zero caps the accumulated magnitude at a whole pixel: 1000 half coverings are full.
  std::vector<Polygon> layers(1000, rectangle(0, 0, 1.5, 1));
  Image image = whiteImage(2, 1);
  fillPolygons(image, layers, FillRule::nonZero, kBlack);
  EXPECT_EQ(reds(image)[0], (std::vector<int>{0, 0}));
  Image evenOdd = whiteImage(2, 1);
  layers.push_back(layers.back());
  fillPolygons(evenOdd, layers, FillRule::evenOdd, kBlack);  // 1001 layers: once
  EXPECT_EQ(reds(evenOdd)[0], (std::vector<int>{0, 127}));
}

TEST(Rasteriser, KeptRasteriserStartsCleanForEachShape) {
  Rasteriser r = makeRasteriser(4, 4);
  Image image = whiteImage(4, 4);
  // A shape that runs off the right side and one that is open leave cover in the cells.
  const std::vector<Polygon> first = {rectangle(0.3, 0.3, 9, 3.7)};
  Image scratch = whiteImage(4, 4);
  fillPolygons(r, scratch, first, FillRule::nonZero, kBlack);
  const PixelPoint open[] = {{0.5, 0}, {0.5, 4}};
  addContour(r, open, false);
  compositeShape(r, scratch, FillRule::nonZero, kBlack);
  const std::vector<Polygon> second = {rectangle(1.25, 1, 2, 2)};
  fillPolygons(r, image, second, FillRule::nonZero, kBlack);
  Image fresh = whiteImage(4, 4);
  fillPolygons(fresh, second, FillRule::nonZero, kBlack);
  EXPECT_EQ(image.pixels, fresh.pixels);
}

// --- A deliberately naive reference: each pixel's covered area by clipping the polygon to
// the pixel's square (Sutherland-Hodgman) and taking the signed area. Right for polygons that
// do not cross themselves.

using Ring = std::vector<PixelPoint>;

Ring clipHalfPlane(const Ring& in, int axis, double bound, bool keepBelow) {
  Ring out;
  auto coord = [&](const PixelPoint& p) { return axis == 0 ? p.x : p.y; };
  auto inside = [&](const PixelPoint& p) {
    return keepBelow ? coord(p) <= bound : coord(p) >= bound;
  };
  for (size_t i = 0; i < in.size(); ++i) {
    const PixelPoint& a = in[i];
    const PixelPoint& b = in[(i + 1) % in.size()];
    if (inside(a)) out.push_back(a);
    if (inside(a) != inside(b)) {
      const double t = (bound - coord(a)) / (coord(b) - coord(a));
      out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  return out;
}

double signedArea(const Ring& ring) {
  double twice = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const PixelPoint& a = ring[i];
    const PixelPoint& b = ring[(i + 1) % ring.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice / 2;
}

double naiveCoverage(const Ring& polygon, int px, int py) {
  Ring r = clipHalfPlane(polygon, 0, px, false);
  r = clipHalfPlane(r, 0, px + 1, true);
  r = clipHalfPlane(r, 1, py, false);
  r = clipHalfPlane(r, 1, py + 1, true);
  return std::abs(signedArea(r));
}

uint8_t naiveRed(double area) {
  const uint32_t step = static_cast<uint32_t>(std::lround(area * 4096));
  uint8_t pixel[kImageBytesPerPixel] = {255, 255, 255};
  if (step > 0) blendPixel(pixel, kBlack, widenCoverage(step));
  return pixel[0];
}

TEST(Rasteriser, AgreesWithNaiveAreaOnRandomPolygons) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> unit(0, 1);
  int pixels = 0, exact = 0;
  for (int trial = 0; trial < 300; ++trial) {
    // A star-shaped polygon (never crossing itself) around a centre that may lie off the
    // 16 x 12 image; vertices already on the 1/64 grid, as scan conversion sees them.
    const double cx = -4 + 24 * unit(random), cy = -4 + 20 * unit(random);
    const int n = 3 + trial % 9;
    Ring polygon;
    for (int k = 0; k < n; ++k) {
      const double angle = (k + 0.8 * unit(random)) * 2 * std::numbers::pi / n;
      const double radius = 0.3 + 7 * unit(random);
      const double x = std::trunc((cx + radius * std::cos(angle)) * 64) / 64;
      const double y = std::trunc((cy + radius * std::sin(angle)) * 64) / 64;
      polygon.push_back({x, y});
    }
    if (trial % 2) std::reverse(polygon.begin(), polygon.end());
    const FillRule rule = trial % 3 ? FillRule::evenOdd : FillRule::nonZero;
    Image image = whiteImage(16, 12);
    fillPolygons(image, std::span<const Polygon>(&polygon, 1), rule, kBlack);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 16; ++x) {
        const int expected = naiveRed(naiveCoverage(polygon, x, y));
        const int actual = red(image, x, y);
        ASSERT_LE(std::abs(expected - actual), 1)
            << "trial " << trial << " pixel " << x << "," << y;
        ++pixels;
        exact += expected == actual;
      }
    }
  }
  EXPECT_GT(exact, pixels * 999 / 1000);
}

}  // namespace

namespace {

// The edge cut at every row line it crosses, so that no piece runs through whole rows: what
// adding it row by row gives, whatever shortcut the rasteriser takes for long vertical edges.
void addEdgeRowByRow(Rasteriser& r, const GridEdge& e) {
  if (e.x0 != e.x1 || e.y0 == e.y1) return addGridEdge(r, e);
  const auto floor64 = [](int32_t v) { return (v >= 0 ? v / 64 : -((-v + 63) / 64)) * 64; };
  const bool down = e.y0 < e.y1;
  int32_t y = e.y0;
  while (y != e.y1) {
    // The next row line, or the end.
    const int32_t next = down ? std::min(floor64(y) + 64, e.y1)
                              : std::max(floor64(y) == y ? y - 64 : floor64(y), e.y1);
    addGridEdge(r, {e.x0, y, e.x0, next});
    y = next;
  }
}

TEST(Rasteriser, LongVerticalEdgesAddWhatTheirRowsAdd) {
  // Tall thin quads and open vertical lines on and off the image (left of it, right of it,
  // above and below), overlapping with both orientations and coinciding: every way a vertical
  // run meets the sweep, one shape at a time on a kept rasteriser. The same edges in pixels,
  // whose grid points they are exactly, take addEdge's way for edges inside the image.
  constexpr int kWidth = 12, kHeight = 48;
  std::mt19937 random(99);
  std::uniform_int_distribution<int32_t> x(-3 * 64, (kWidth + 3) * 64),
      y(-4 * 64, (kHeight + 4) * 64);
  Rasteriser whole = makeRasteriser(kWidth, kHeight), rows = makeRasteriser(kWidth, kHeight);
  Rasteriser inPixels = makeRasteriser(kWidth, kHeight);
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<GridEdge> edges;
    // Now and then so many runs that they outgrow the rasteriser's short list of them.
    const int shapes = trial % 40 == 0 ? 5000 : 1 + trial % 4;
    for (int k = 0; k < shapes; ++k) {
      const int32_t x0 = x(random), x1 = x0 + static_cast<int32_t>(random() % 200);
      const int32_t y0 = y(random), y1 = y(random);
      if (trial % 5 == 0) {
        edges.push_back({x0, y0, x0, y1});  // open: cover runs on to the right
      } else {
        const bool slanted = trial % 7 == 0;  // one side off the vertical
        edges.insert(edges.end(), {{x0, y0, x0, y1},
                                   {x0, y1, x1, y1},
                                   {x1, y1, x1 + (slanted ? 5 : 0), y0},
                                   {x1 + (slanted ? 5 : 0), y0, x0, y0}});
      }
    }
    if (trial % 6 == 1) {
      // Coinciding runs, as a line through many points makes them: each edge three times more,
      // once reversed, so that some runs add up and others cancel.
      const std::vector<GridEdge> once = edges;
      for (const GridEdge& e : once) {
        edges.insert(edges.end(), {e, {e.x1, e.y1, e.x0, e.y0}, e});
        if (random() % 2) edges.push_back({e.x1, e.y1, e.x0, e.y0});
      }
    }
    const FillRule rule = trial % 2 ? FillRule::nonZero : FillRule::evenOdd;
    Image a = whiteImage(kWidth, kHeight), b = whiteImage(kWidth, kHeight);
    for (const GridEdge& e : edges) addGridEdge(whole, e);
    for (const GridEdge& e : edges) addEdgeRowByRow(rows, e);
    for (const GridEdge& e : edges) {
      addEdge(inPixels, {e.x0 / 64.0, e.y0 / 64.0}, {e.x1 / 64.0, e.y1 / 64.0});
    }

    if (trial % 3 == 0) {
      std::vector<CoveredPixel> covered;
      const bool closed = sweepShape(whole, rule, covered);
      std::vector<CoveredPixel> expected, inPixelsCovered;
      EXPECT_EQ(closed, sweepShape(rows, rule, expected)) << "trial " << trial;
      EXPECT_EQ(closed, sweepShape(inPixels, rule, inPixelsCovered)) << "trial " << trial;
      ASSERT_EQ(covered.size(), expected.size()) << "trial " << trial;
      ASSERT_EQ(inPixelsCovered.size(), expected.size()) << "trial " << trial;
      for (size_t i = 0; i < covered.size(); ++i) {
        for (const CoveredPixel& p : {covered[i], inPixelsCovered[i]}) {
          ASSERT_TRUE(p.row == expected[i].row && p.column == expected[i].column &&
                      p.coverage12 == expected[i].coverage12)
              << "trial " << trial << " pixel " << i;
        }
      }
    } else {
      Image c = whiteImage(kWidth, kHeight);
      compositeShape(whole, a, rule, kBlack);
      compositeShape(rows, b, rule, kBlack);
      compositeShape(inPixels, c, rule, kBlack);
      ASSERT_EQ(a.pixels, b.pixels) << "trial " << trial;
      ASSERT_EQ(c.pixels, b.pixels) << "trial " << trial << ", in pixels";
    }
  }
}

int64_t floorDivision(int64_t a, int64_t b) {  // b > 0
  return a / b - (a % b != 0 && a < 0 ? 1 : 0);
}

// The 12-bit coverage of a doubled area under the rule, as the implementation notes define it.
uint32_t coverageOf(int64_t doubledArea, FillRule rule) {
  constexpr uint64_t kFull = uint64_t{1} << 33;
  uint64_t a = static_cast<uint64_t>(doubledArea);
  if (rule == FillRule::nonZero) {
    a = std::min<uint64_t>(doubledArea < 0 ? -a : a, kFull);
  } else {
    a &= 2 * kFull - 1;
    if (a > kFull) a = 2 * kFull - a;
  }
  return static_cast<uint32_t>((a + (uint64_t{1} << 20)) >> 21);
}

TEST(Rasteriser, SteepEdgesInOneColumnAddTheirRowPieces) {
  // Edges whose ends lie in one pixel column, slanted either way, up and down, from a fraction
  // of a row to the image's height and beyond it: each row's piece must add to its cell the
  // cover and area of the implementation notes, with the row-line crossings x0 + (y - y0) *
  // dx / dy floored on the fine grid (1024 units to a grid unit), and the sweep must shade
  // what those cells give -- whatever shortcut the rasteriser takes (a long edge reaches its
  // rows through the column steps). A banded rasteriser must then paint what the whole one
  // paints.
  constexpr int kWidth = 6, kHeight = 40;
  constexpr int64_t kFine = 1024, kPixel = 65536;
  std::mt19937 random(31);
  Rasteriser whole = makeRasteriser(kWidth, kHeight);
  Rasteriser banded = makeRasteriser(kWidth, kHeight, 0, kWidth * 3);
  for (int trial = 0; trial < 2000; ++trial) {
    const int32_t column = static_cast<int32_t>(random() % kWidth);
    const int32_t x0 = column * 64 + static_cast<int32_t>(random() % 64);
    int32_t x1 = column * 64 + static_cast<int32_t>(random() % 64);
    if (x1 == x0) x1 = x0 ^ 1;  // a vertical edge may take the column steps instead
    const int32_t span = trial % 3 == 0 ? 64 * (kHeight + 8) : 200;
    const int32_t y0 = -4 * 64 + static_cast<int32_t>(random() % (64 * (kHeight + 8)));
    const int32_t y1 = y0 + static_cast<int32_t>(random() % span) - span / 2;
    if (y0 == y1) continue;
    addGridEdge(whole, {x0, y0, x1, y1});
    const FillRule rule = trial % 2 ? FillRule::nonZero : FillRule::evenOdd;
    const int64_t sign = y0 < y1 ? 1 : -1;
    const int64_t top = std::min(y0, y1), bottom = std::max(y0, y1);
    const int64_t xTop = y0 < y1 ? x0 : x1, dx = (y0 < y1 ? x1 : x0) - xTop, dy = bottom - top;
    const auto fineX = [&](int64_t y) {
      return xTop * kFine + floorDivision((y - top) * dx * kFine, dy);
    };
    std::vector<CoveredPixel> expected;
    for (int row = 0; row < kHeight; ++row) {
      const int64_t ya = std::clamp<int64_t>(top, row * 64, row * 64 + 64);
      const int64_t yb = std::clamp<int64_t>(bottom, row * 64, row * 64 + 64);
      if (yb == ya) continue;
      const int64_t cover = sign * (yb - ya) * kFine;
      const int64_t area = cover * (fineX(ya) + fineX(yb) - 2 * column * kPixel);
      // The open edge's cover shades the rest of the row.
      for (int c = column; c < kWidth; ++c) {
        const uint32_t step = coverageOf(cover * 2 * kPixel - (c == column ? area : 0), rule);
        if (step != 0) expected.push_back({row, c, step});
      }
    }
    std::vector<CoveredPixel> covered;
    sweepShape(whole, rule, covered);
    ASSERT_EQ(covered.size(), expected.size()) << "trial " << trial;
    for (size_t i = 0; i < covered.size(); ++i) {
      ASSERT_TRUE(covered[i].row == expected[i].row && covered[i].column == expected[i].column &&
                  covered[i].coverage12 == expected[i].coverage12)
          << "trial " << trial << " pixel " << i;
    }
    Image a = whiteImage(kWidth, kHeight), b = whiteImage(kWidth, kHeight);
    compositeShape(whole, a, rule, kBlack, [&] { addGridEdge(whole, {x0, y0, x1, y1}); });
    compositeShape(banded, b, rule, kBlack, [&] { addGridEdge(banded, {x0, y0, x1, y1}); });
    ASSERT_EQ(a.pixels, b.pixels) << "trial " << trial;
  }
}

bool rowMajor(const CoveredPixel& a, const CoveredPixel& b) {
  return a.row != b.row ? a.row < b.row : a.column < b.column;
}

TEST(Rasteriser, ShapesInBandsAddWhatTheWholeImageAdds) {
  // Shapes of every kind (crossing themselves, open, off the image on any side, tall and
  // vertical enough for column steps, thin and flat, small as a ring whose short edges cross a
  // row or column line or two), one at a time on kept rasterisers: one
  // holding the whole image, the others bands of 1, 3, 17 and 20 rows (the last two hold runs
  // of column steps). The banded ones add each shape again for every band it reaches.
  constexpr int kWidth = 12, kHeight = 48;
  std::mt19937 random(5);
  std::uniform_int_distribution<int32_t> x(-3 * 64, (kWidth + 3) * 64),
      y(-4 * 64, (kHeight + 4) * 64);
  Rasteriser whole = makeRasteriser(kWidth, kHeight);
  std::vector<Rasteriser> banded;
  for (int rows : {1, 3, 17, 20}) {
    banded.push_back(makeRasteriser(kWidth, kHeight, 0, static_cast<size_t>(kWidth * rows)));
    ASSERT_EQ(banded.back().bandRows, rows);
  }
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<GridEdge> edges;
    const int kind = trial % 5;
    for (int k = 0; k < 1 + trial % 5; ++k) {
      const int32_t x0 = x(random), y0 = y(random), y1 = y(random);
      if (kind == 0) {  // open vertical lines: cover runs on to the right
        edges.push_back({x0, y0, x0, y1});
      } else if (kind == 1) {  // tall quads, vertical sides
        const int32_t x1 = x0 + static_cast<int32_t>(random() % 300);
        edges.insert(edges.end(),
                     {{x0, y0, x0, y1}, {x0, y1, x1, y1}, {x1, y1, x1, y0}, {x1, y0, x0, y0}});
      } else if (kind == 4) {  // a small polygon: edges of a pixel or two
        const int32_t n = 3 + static_cast<int32_t>(random() % 6);
        std::vector<std::pair<int32_t, int32_t>> corners;
        for (int32_t c = 0; c < n; ++c) {
          corners.emplace_back(x0 + static_cast<int32_t>(random() % 150),
                               y0 + static_cast<int32_t>(random() % 150));
        }
        for (size_t c = 0; c < corners.size(); ++c) {
          const auto [ax, ay] = corners[c];
          const auto [bx, by] = corners[(c + 1) % corners.size()];
          edges.push_back({ax, ay, bx, by});
        }
      } else {  // closed polygons of random corners, or a thin flat band of them
        const int32_t n = 3 + static_cast<int32_t>(random() % 5);
        const int32_t spread = kind == 2 ? (kHeight + 8) * 64 : 100;
        std::vector<std::pair<int32_t, int32_t>> corners;
        for (int32_t c = 0; c < n; ++c) {
          corners.emplace_back(x(random),
                               y0 % (kHeight * 64) + static_cast<int32_t>(random() % spread));
        }
        for (size_t c = 0; c < corners.size(); ++c) {
          const auto [ax, ay] = corners[c];
          const auto [bx, by] = corners[(c + 1) % corners.size()];
          edges.push_back({ax, ay, bx, by});
        }
      }
    }
    const FillRule rule = trial % 2 ? FillRule::nonZero : FillRule::evenOdd;
    const Colour colour = trial % 3 ? kBlack : Colour{0, 60, 0, 200};
    Image expectedImage = whiteImage(kWidth, kHeight);
    std::vector<CoveredPixel> expected;
    bool expectedClosed = true;
    for (const GridEdge& e : edges) addGridEdge(whole, e);
    if (trial % 2 == 0) {
      expectedClosed = sweepShape(whole, rule, expected);
    } else {
      compositeShape(whole, expectedImage, rule, colour);
    }
    EXPECT_FALSE(nextBand(whole));
    for (Rasteriser& r : banded) {
      const auto addEdges = [&] {
        for (const GridEdge& e : edges) addGridEdge(r, e);
      };
      if (trial % 2 == 0) {
        std::vector<CoveredPixel> covered;
        bool closed = true;
        do {
          addEdges();
          closed = sweepShape(r, rule, covered) && closed;
        } while (nextBand(r));
        std::sort(covered.begin(), covered.end(), rowMajor);  // band by band, not row by row
        EXPECT_EQ(closed, expectedClosed) << "trial " << trial << ", bands of " << r.bandRows;
        ASSERT_EQ(covered.size(), expected.size())
            << "trial " << trial << ", bands of " << r.bandRows;
        for (size_t i = 0; i < covered.size(); ++i) {
          ASSERT_TRUE(covered[i].row == expected[i].row &&
                      covered[i].column == expected[i].column &&
                      covered[i].coverage12 == expected[i].coverage12)
              << "trial " << trial << ", bands of " << r.bandRows << ", pixel " << i;
        }
      } else {
        Image image = whiteImage(kWidth, kHeight);
        compositeShape(r, image, rule, colour, addEdges);
        ASSERT_EQ(image.pixels, expectedImage.pixels)
            << "trial " << trial << ", bands of " << r.bandRows;
      }
    }
  }
}

}  // namespace
