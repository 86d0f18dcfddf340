// The chart of whole runs: ppm.png read back with libpng, its title, axis lines, rings and
// legend found at the positions worked out here from the font's own tables (read with
// FreeType) and the layout rules; and how the run treats what already stands at ppm.png.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

constexpr double kRadius = 2.5;      // of a ring, in points
constexpr double kRingReach = 2.75;  // the radius and the outer half of the ring's stroke

// ---- The image --------------------------------------------------------------------------

struct Pixel {
  int r = 0, g = 0, b = 0;
};

struct DecodedPng {
  bool decoded = false;  ///< the whole file read, trailer included
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  std::vector<png_byte> rgb;  ///< rows top to bottom, when 8-bit RGB

  Pixel at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

/// Reads the file into `out`; false when libpng refuses it. Everything that outlives a
/// longjmp from libpng is reached through the unchanged pointers.
bool readPng(png_structp reader, png_infop info, DecodedPng* out) {
  if (setjmp(png_jmpbuf(reader))) return false;
  png_read_info(reader, info);
  png_get_IHDR(reader, info, &out->width, &out->height, &out->bitDepth, &out->colourType,
               &out->interlace, nullptr, nullptr);
  if (out->bitDepth != 8 || out->colourType != PNG_COLOR_TYPE_RGB ||
      out->interlace != PNG_INTERLACE_NONE)
    return true;  // the header is reported; the pixels are not needed
  out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
  for (png_uint_32 y = 0; y < out->height; ++y)
    png_read_row(reader, out->rgb.data() + static_cast<size_t>(y) * out->width * 3, nullptr);
  png_read_end(reader, nullptr);
  out->decoded = true;
  return true;
}

DecodedPng decodePng(const fs::path& file) {
  DecodedPng png;
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return png;
  png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(reader);
  png_init_io(reader, in);
  if (!readPng(reader, info, &png)) png.decoded = false;
  png_destroy_read_struct(&reader, &info, nullptr);
  std::fclose(in);
  return png;
}

// Canvas points to the pixel holding them: 96 dots per inch, y upward from the bottom edge.
int column(double x) { return static_cast<int>(std::floor(x / 72 * 96)); }
int row(const DecodedPng& png, double y) {
  return static_cast<int>(std::floor(png.height - y / 72 * 96));
}
Pixel pixelAt(const DecodedPng& png, double x, double y) { return png.at(column(x), row(png, y)); }

/// Black, white and the greys between have equal components; the series colour does not.
bool tinted(const Pixel& p) { return p.r != p.g || p.g != p.b; }

/// How much of the series colour (241, 90, 96) laid over white the pixel holds, from 0 for
/// white to 1 for the colour itself; -1 when the pixel is no such blend.
double seriesCover(const Pixel& p) {
  const double cover = (255 - p.g) / 165.0;
  const auto fits = [&](int value, int full) {
    return std::abs(value - (255 - (255 - full) * cover)) <= 2;
  };
  return fits(p.r, 241) && fits(p.b, 96) ? cover : -1;
}

/// Checks that a black line 0.5 points wide stands across the point, horizontal or vertical:
/// each of the five pixels across it holds the share of the line that falls on it.
void expectLineAcross(const DecodedPng& png, double x, double y, bool horizontal) {
  const double centre = horizontal ? png.height - y / 72 * 96 : x / 72 * 96;
  const double halfWidth = 0.25 / 72 * 96;
  const int first = static_cast<int>(std::floor(centre)) - 2;
  for (int i = first; i < first + 5; ++i) {
    const double share = std::max(0.0, std::min(centre + halfWidth, i + 1.0) -
                                           std::max(centre - halfWidth, static_cast<double>(i)));
    const Pixel p = horizontal ? png.at(column(x), i) : png.at(i, row(png, y));
    // The geometry lies on a 1/64-pixel grid, so an edge may move by up to 1/64 pixel.
    EXPECT_NEAR((255 - p.g) / 255.0, share, 0.03) << (horizontal ? "row " : "column ") << i;
  }
}

struct Box {
  double left = 0, bottom = 0, right = 0, top = 0;
};

Box widened(const Box& b, double by) {
  return {b.left - by, b.bottom - by, b.right + by, b.top + by};
}

bool holds(const DecodedPng& png, const Box& b, int x, int y) {
  return x >= column(b.left) && x <= column(b.right) && y >= row(png, b.top) &&
         y <= row(png, b.bottom);
}

/// The pixels within the search box that black ink covers by more than a fifth (fainter ones
/// are anti-aliasing, also of the series colour), and the darkest of them.
struct InkBox {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  int darkest = 255;
};

InkBox inkWithin(const DecodedPng& png, const Box& search) {
  InkBox ink;
  const int lastRow = static_cast<int>(png.height) - 1,
            lastColumn = static_cast<int>(png.width) - 1;
  for (int y = std::max(0, row(png, search.top)); y <= std::min(lastRow, row(png, search.bottom));
       ++y) {
    for (int x = std::max(0, column(search.left)); x <= std::min(lastColumn, column(search.right));
         ++x) {
      const Pixel p = png.at(x, y);
      if (tinted(p) || p.g > 204) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      ink.darkest = std::min(ink.darkest, p.g);
    }
  }
  return ink;
}

/// Black text of one line without descenders: its ink lies inside the text's box (a pixel of
/// anti-aliasing allowed), fills most of the box's width within the image and stops at the
/// baseline.
void expectTextInk(const DecodedPng& png, const InkBox& ink, const Box& text, double baseline) {
  ASSERT_GE(ink.right, 0) << "no ink";
  EXPECT_LE(ink.darkest, 16);
  EXPECT_GE(ink.left, column(text.left) - 1);
  EXPECT_LE(ink.right, column(text.right) + 1);
  EXPECT_GE(ink.top, row(png, text.top) - 1);
  const double shown = std::min(text.right / 72 * 96, static_cast<double>(png.width)) -
                       std::max(text.left / 72 * 96, 0.0);
  EXPECT_GE(ink.right - ink.left + 1, 0.85 * shown);
  EXPECT_NEAR(ink.bottom + 1, png.height - baseline / 72 * 96, 1);
}

// ---- The font and the layout ------------------------------------------------------------

/// The chart font as FreeType reads it: the head table's box and units per em, advance widths
/// and kerning pairs, in font units.
class ChartFont {
 public:
  ChartFont() {
    const fs::path file = builtTool().parent_path() / "fonts" / "NimbusRomNo9L-Regu.ttf";
    if (FT_Init_FreeType(&library_) != 0 || FT_New_Face(library_, file.c_str(), 0, &face_) != 0)
      throw std::runtime_error("FreeType cannot open " + file.string());
    head_ = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HEAD));
    if (head_ == nullptr) throw std::runtime_error("no head table in " + file.string());
  }
  ~ChartFont() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  ChartFont(const ChartFont&) = delete;
  ChartFont& operator=(const ChartFont&) = delete;

  double ascent(double size) const { return head_->yMax * (size / head_->Units_Per_EM); }
  double descent(double size) const { return head_->yMin * (size / head_->Units_Per_EM); }

  double width(const std::string& text, double size) const {
    long total = 0;
    FT_UInt previous = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const FT_UInt glyph = FT_Get_Char_Index(face_, static_cast<unsigned char>(text[i]));
      if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE) != 0) throw std::runtime_error("glyph");
      total += face_->glyph->advance.x;
      if (i > 0) {
        FT_Vector kern{};
        FT_Get_Kerning(face_, previous, glyph, FT_KERNING_UNSCALED, &kern);
        total += kern.x;
      }
      previous = glyph;
    }
    return static_cast<double>(total) * (size / head_->Units_Per_EM);
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  const TT_Header* head_ = nullptr;
};

struct Range {
  double minimum = 0, maximum = 0;
};

/// a, d: ascent and descent (negative) at 12 points; a10: ascent at 10 points; sp12, sp10: a
/// space at 12 and 10 points; lw: the widest Y tick label.
struct ExpectedLayout {
  double a = 0, d = 0, a10 = 0, sp12 = 0, sp10 = 0, lw = 0;
  double width = 288, height = 288;  ///< the chart's size in points
  double top = 0;                    ///< below the title band
  double yColumn = 0;                ///< the width of the Y axis column
  double xBand = 0;                  ///< the height of the X axis band
  Box region;                        ///< before the marker inset
  Box dataArea;
  Range x, y;  ///< the adjusted ranges

  double mapX(double v) const {
    return dataArea.left +
           (dataArea.right - dataArea.left) * (v - x.minimum) / (x.maximum - x.minimum);
  }
  double mapY(double v) const {
    return dataArea.bottom +
           (dataArea.top - dataArea.bottom) * (v - y.minimum) / (y.maximum - y.minimum);
  }
  /// The legend's thumbnail, 20 points wide at the right edge, from xBand to xBand + a.
  Box thumbnail() const { return {width - 20, xBand, width, xBand + a}; }
};

/// The layout of a chart of the size in points (288 by 288 unless given) for the ranges and
/// major Y tick labels given. `inset` is how far the outermost markers pull each edge of the
/// data region in: the radius when the rings of the extreme windows and counts stand on the
/// edges and no tick label reaches further, else 0.
ExpectedLayout expectedLayout(const ChartFont& font, Range x, Range y,
                              const std::vector<std::string>& yLabels, double inset,
                              double width = 288, double height = 288) {
  ExpectedLayout l;
  l.width = width;
  l.height = height;
  l.a = font.ascent(12);
  l.d = font.descent(12);
  l.a10 = font.ascent(10);
  l.sp12 = font.width(" ", 12);
  l.sp10 = font.width(" ", 10);
  for (const std::string& label : yLabels) l.lw = std::max(l.lw, font.width(label, 10));
  l.top = height - (l.a - l.d) - 0;
  l.yColumn = (l.a - l.d) + (l.lw + l.sp12) + 8 + 0.25 + 5;
  l.xBand = (l.a - l.d) + 8 + l.a10 + 0.25 + 5;
  l.region = {l.yColumn, l.xBand, width, l.top};
  l.dataArea = {l.yColumn + inset, l.xBand + inset, width - inset, l.top - inset};
  l.x = x;
  l.y = y;
  return l;
}

// ---- The checks shared by every chart ---------------------------------------------------

void expectTitle(const DecodedPng& png, const ChartFont& font, const ExpectedLayout& l,
                 const std::string& title = "Vandrel PPM vs. Time") {
  SCOPED_TRACE("title");
  const double width = font.width(title, 12);
  const double baseline = l.height + 12 - 2 * l.a;
  const double centre = l.width / 2;
  expectTextInk(png, inkWithin(png, {0, l.top + 0.75, l.width, l.height}),
                {centre - width / 2, baseline + l.d, centre + width / 2, baseline + l.a}, baseline);
}

/// The axis lines, at a value of each axis where no tick mark stands.
void expectAxisLines(const DecodedPng& png, const ExpectedLayout& l, double xClear, double yClear) {
  {
    SCOPED_TRACE("X axis line");
    expectLineAcross(png, l.mapX(xClear), l.a - l.d + l.a10 + 8, true);
  }
  SCOPED_TRACE("Y axis line");
  expectLineAcross(png, l.a - l.d + l.lw + l.sp10 + 8, l.mapY(yClear), false);
}

/// The legend's line sample, marker sample (unless `markers` is false) and name.
void expectLegend(const DecodedPng& png, const ChartFont& font, const ExpectedLayout& l,
                  const std::string& name = "UAT", bool markers = true) {
  SCOPED_TRACE("legend");
  const Box t = l.thumbnail();
  const double middle = (t.top - t.bottom) / 2 + t.bottom;
  EXPECT_GT(seriesCover(pixelAt(png, t.left + 3, middle)), 0.6) << "line sample";
  const Pixel ringTop = pixelAt(png, t.left + 10, middle + kRadius);
  if (markers) {
    EXPECT_GT(seriesCover(ringTop), 0.25) << "marker sample";
  } else {
    EXPECT_FALSE(tinted(ringTop)) << "no marker sample";
  }
  const double width = font.width(name, 12);
  const double end = t.left - l.sp12;
  const double baseline = l.xBand + 12 - l.a;
  expectTextInk(png, inkWithin(png, {l.yColumn, l.xBand, l.width, l.xBand + l.a}),
                {end - width, baseline + l.d, end, baseline + l.a}, baseline);
}

/// Every pixel in the series colour lies in one of the boxes, each widened by a pixel of
/// anti-aliasing; and there is such a pixel.
void expectSeriesColourOnlyWithin(const DecodedPng& png, const std::vector<Box>& boxes) {
  int count = 0;
  for (int y = 0; y < static_cast<int>(png.height); ++y) {
    for (int x = 0; x < static_cast<int>(png.width); ++x) {
      if (!tinted(png.at(x, y))) continue;
      ++count;
      const bool placed = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
        return holds(png, widened(b, 0.75), x, y);
      });
      ASSERT_TRUE(placed) << "series colour at pixel " << x << ", " << y;
    }
  }
  EXPECT_GT(count, 0);
}

// ---- Running the tool -------------------------------------------------------------------

class ChartRunTest : public ::testing::Test {
 protected:
  /// Runs ppm on the log in a fresh working directory, with the font found beside the tool,
  /// the options before the log.
  ToolOutcome run(const fs::path& log, std::vector<std::string> options = {}) {
    options.push_back(log.string());
    return runToolProcess({.arguments = options,
                           .workingDirectory = work.path(),
                           .environment = {{"PPM_FONT_PATH", std::nullopt}}});
  }
  ToolOutcome runOn(const std::string& log, const std::vector<std::string>& options = {}) {
    writeFile(work.path() / "replay.log", log);
    return run(work.path() / "replay.log", options);
  }

  /// The chart, ppm.png unless named, checked to be a whole 8-bit RGB image of the size.
  DecodedPng chart(unsigned width = 384, unsigned height = 384, const fs::path& file = "ppm.png") {
    DecodedPng png = decodePng(work.path() / file);
    EXPECT_EQ(png.width, width);
    EXPECT_EQ(png.height, height);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);
    EXPECT_TRUE(png.decoded);
    return png;
  }

  ChartFont font;
  TemporaryDirectory work;
};

/// `count` records of the window, one second apart.
std::string recordsIn(int64_t window, int count) {
  std::string log;
  for (int64_t i = 0; i < count; ++i)
    log += std::to_string(window * 60'000'000'000 + i * 1'000'000'000) + ",r\n";
  return log;
}

/// The chart's size in pixels, and the options that ask for it (none for the default).
struct ChartSize {
  unsigned width, height;
  std::vector<std::string> options;
};

void PrintTo(const ChartSize& size, std::ostream* os) { *os << size.width << "x" << size.height; }

class ExampleChart : public ChartRunTest, public ::testing::WithParamInterface<ChartSize> {};

// The same layout rules at every size: the texts keep their sizes, the data area takes the rest.
TEST_P(ExampleChart, ChartsEveryWindow) {
  const ChartSize& size = GetParam();
  const fs::path examples = sourceDirectory() / "examples";
  const ToolOutcome outcome = run(examples / "replay.log", size.options);
  ASSERT_EQ(outcome.standardOutput, readFile(examples / "replay.stdout"));
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
  const DecodedPng png = chart(size.width, size.height);
  ASSERT_TRUE(png.decoded);

  // The listing's windows and counts, the points of the series.
  std::vector<std::pair<double, double>> points;
  std::istringstream listing(outcome.standardOutput);
  for (std::string line; std::getline(listing, line);) {
    long window = 0, count = 0;
    if (std::sscanf(line.c_str(), "%ld, %ld", &window, &count) == 2)
      points.push_back({window, count});
  }
  ASSERT_EQ(points.size(), 30u);
  // Windows 0 to 29, counts 128 to 263: X majors every 8 windows (minors every 4), Y majors
  // 160, 200, 240 (minors every 20).
  const ExpectedLayout l = expectedLayout(font, {0, 29}, {128, 263}, {"160", "200", "240"}, kRadius,
                                          size.width * 72.0 / 96, size.height * 72.0 / 96);
  // Neither the label "24" nor "240" reaches past the outermost rings.
  ASSERT_LT(l.region.left + (l.region.right - l.region.left) * 24 / 29 + font.width("24", 10) / 2,
            l.width + kRadius);
  ASSERT_LT(
      l.region.bottom + (l.region.top - l.region.bottom) * (240 - 128) / (263 - 128) + l.a10 / 2,
      l.top + kRadius);

  expectTitle(png, font, l);
  expectAxisLines(png, l, 2, 150);
  expectLegend(png, font, l);
  // The line runs through every ring's centre; at a sharp turn and at the last point its
  // stroke covers only part of the centre's pixel. Where rings crowd (at 128 pixels they
  // overlap) the blends round apart from the pure colour, so only the tint and its depth count.
  // The legend's text is drawn over the series and hides the points under it.
  const double legendEnd = l.thumbnail().left - l.sp12;
  const Box legendText{legendEnd - font.width("UAT", 12), l.xBand, legendEnd, l.xBand + l.a};
  for (const auto& [window, count] : points) {
    const double x = l.mapX(window), y = l.mapY(count);
    if (holds(png, widened(legendText, 0.75), column(x), row(png, y))) continue;
    const Pixel p = pixelAt(png, x, y);
    EXPECT_TRUE(tinted(p) && (255 - p.g) / 165.0 > 0.15)
        << "window " << window << ": " << p.r << " " << p.g << " " << p.b;
  }
  expectSeriesColourOnlyWithin(png, {widened(l.region, 0.25), l.thumbnail()});
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExampleChart,
                         ::testing::Values(ChartSize{384, 384, {}},
                                           ChartSize{128, 128, {"--size", "128x128"}},
                                           ChartSize{1200, 400, {"--size=1200x400"}},
                                           ChartSize{4096, 4096, {"--size", "4096x4096"}}),
                         [](const ::testing::TestParamInfo<ChartSize>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST_F(ChartRunTest, EmptyLogChartsAxesAndLegendOnly) {
  const ToolOutcome outcome = runOn("");
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
  const DecodedPng png = chart();
  ASSERT_TRUE(png.decoded);

  // Both axes run from -1 to 1, majors at -0.6, 0 and 0.6, minors every 0.2; nothing is inset.
  const ExpectedLayout l = expectedLayout(font, {-1, 1}, {-1, 1}, {"-0.6", "0", "0.6"}, 0);
  expectTitle(png, font, l);
  expectAxisLines(png, l, -0.9, -0.9);
  expectLegend(png, font, l);
  expectSeriesColourOnlyWithin(png, {l.thumbnail()});
}

TEST_F(ChartRunTest, OneWindowChartsOneHollowRingAtTheCentre) {
  const ToolOutcome outcome = runOn(recordsIn(12, 37));
  EXPECT_EQ(outcome.standardOutput, "ppm=0\n12, 37\n");
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
  const DecodedPng png = chart();
  ASSERT_TRUE(png.decoded);

  // X runs from 11 to 13, Y from 36 to 38 with majors 36, 36.6, 37.2, 37.8; no label stands
  // at an upper end, so nothing is inset.
  const ExpectedLayout l =
      expectedLayout(font, {11, 13}, {36, 38}, {"36", "36.6", "37.2", "37.8"}, 0);
  expectTitle(png, font, l);
  expectAxisLines(png, l, 11.1, 36.1);
  expectLegend(png, font, l);

  const double cx = l.mapX(12), cy = l.mapY(37);
  EXPECT_NEAR(cx, (l.region.left + l.width) / 2, 1e-9);
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const Pixel p = png.at(column(cx) + dx, row(png, cy) + dy);
      EXPECT_TRUE(p.r == 255 && p.g == 255 && p.b == 255) << "inside the ring " << dx << dy;
    }
  }
  for (const double angle : {0.0, std::numbers::pi / 2, std::numbers::pi, 1.5 * std::numbers::pi}) {
    const Pixel p = pixelAt(png, cx + kRadius * std::cos(angle), cy + kRadius * std::sin(angle));
    EXPECT_GT(seriesCover(p), 0.3) << "the ring's stroke at angle " << angle;
  }
  const Box ring{cx - kRingReach, cy - kRingReach, cx + kRingReach, cy + kRingReach};
  expectSeriesColourOnlyWithin(png, {ring, l.thumbnail()});
}

TEST_F(ChartRunTest, NoMarkersDrawsTheLineAloneToTheDataRegionsEdges) {
  const fs::path examples = sourceDirectory() / "examples";
  const ToolOutcome outcome = run(examples / "replay.log", {"--no-markers"});
  EXPECT_EQ(outcome.exitStatus, 0);
  const DecodedPng png = chart();
  ASSERT_TRUE(png.decoded);
  // No ring pulls the data area in, and no tick label stands at an upper end.
  const ExpectedLayout l = expectedLayout(font, {0, 29}, {128, 263}, {"160", "200", "240"}, 0);
  expectTitle(png, font, l);
  expectAxisLines(png, l, 2, 150);
  expectLegend(png, font, l, "UAT", false);
  // The line ends on the region's left and right edges; half its width reaches beyond them.
  EXPECT_GT(seriesCover(pixelAt(png, l.region.left + 0.2, l.mapY(158))), 0.5);
  const Box t = l.thumbnail();
  const double middle = (t.top - t.bottom) / 2 + t.bottom;
  expectSeriesColourOnlyWithin(
      png, {widened(l.region, 0.5), {t.left, middle - 0.5, t.right, middle + 0.5}});
}

TEST_F(ChartRunTest, TitleAndLegendNameAsGiven) {
  const ToolOutcome outcome = runOn(recordsIn(12, 37), {"--title", "Zz Title", "--name", "APP1"});
  EXPECT_EQ(outcome.exitStatus, 0);
  const DecodedPng png = chart();
  ASSERT_TRUE(png.decoded);
  const ExpectedLayout l =
      expectedLayout(font, {11, 13}, {36, 38}, {"36", "36.6", "37.2", "37.8"}, 0);
  expectTitle(png, font, l, "Zz Title");
  expectLegend(png, font, l, "APP1");
}

TEST_F(ChartRunTest, EmptyTextsLeaveTheirPlace) {
  // No title: the data region reaches the top edge. No name: no legend row.
  const ToolOutcome outcome = runOn(recordsIn(12, 37), {"--title=", "--name="});
  EXPECT_EQ(outcome.exitStatus, 0);
  const DecodedPng png = chart();
  ASSERT_TRUE(png.decoded);
  ExpectedLayout l = expectedLayout(font, {11, 13}, {36, 38}, {"36", "36.6", "37.2", "37.8"}, 0);
  l.top = l.region.top = l.dataArea.top = 288;
  expectAxisLines(png, l, 11.1, 36.1);
  const double cx = l.mapX(12), cy = l.mapY(37);
  EXPECT_GT(seriesCover(pixelAt(png, cx + kRadius, cy)), 0.3) << "the ring at the centre";
  expectSeriesColourOnlyWithin(
      png, {{cx - kRingReach, cy - kRingReach, cx + kRingReach, cy + kRingReach}});
}

// ---- What stands at ppm.png -------------------------------------------------------------

constexpr const char* kSmallLog = "0,a\n60000000000,b\n";
constexpr const char* kSmallListing = "ppm=1\n0, 1\n1, 1\n";

fs::perms modeOf(const fs::path& file) { return fs::status(file).permissions(); }

TEST_F(ChartRunTest, NewFileTakesTheMaskedModeAndALongerOneIsReplacedKeepingItsMode) {
  const mode_t mask = umask(0);
  umask(mask);
  const fs::path png = work.path() / "ppm.png";
  ASSERT_EQ(runOn(kSmallLog).exitStatus, 0);
  EXPECT_EQ(static_cast<mode_t>(modeOf(png)), 0666 & ~mask);

  writeFile(png, std::string(1 << 20, 'x'));
  fs::permissions(png, fs::perms(0604));
  const ToolOutcome outcome = runOn(kSmallLog);
  EXPECT_EQ(outcome.standardOutput, kSmallListing);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(static_cast<mode_t>(modeOf(png)), 0604u);
  EXPECT_TRUE(chart().decoded);
  // Nothing of the old content is left after the image's end chunk.
  const std::string bytes = readFile(png);
  ASSERT_GT(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(bytes.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
}

TEST_F(ChartRunTest, DirectoryInTheWayStopsAfterTheListing) {
  fs::create_directory(work.path() / "ppm.png");
  const ToolOutcome outcome = runOn(kSmallLog);
  EXPECT_EQ(outcome.standardOutput, kSmallListing);
  EXPECT_EQ(outcome.standardError, "ppm: error: open ppm.png: is a directory\n");
  EXPECT_EQ(outcome.exitStatus, 2);
  EXPECT_TRUE(fs::is_directory(work.path() / "ppm.png"));
  EXPECT_TRUE(fs::is_empty(work.path() / "ppm.png"));
}

// ---- The X axis as times ----------------------------------------------------------------

struct TimeAxisCase {
  std::string name;
  std::vector<std::string> options;
  std::string zone;  ///< TZ for the run
  unsigned width = 384, height = 384;
  std::vector<std::pair<double, std::string>> labels;  ///< windows and their major labels
  std::string xLabel;
};

void PrintTo(const TimeAxisCase& c, std::ostream* os) { *os << c.name; }

class TimeAxisChart : public ChartRunTest, public ::testing::WithParamInterface<TimeAxisCase> {};

/// The ink of the X axis label, which may reach below its baseline: across the data area's
/// middle, as wide as its text.
void expectXLabelInk(const DecodedPng& png, const ChartFont& font, const ExpectedLayout& l,
                     const std::string& text) {
  SCOPED_TRACE("X axis label");
  const double width = font.width(text, 12);
  const double centre = (l.dataArea.left + l.dataArea.right) / 2;
  const InkBox ink = inkWithin(png, {0, 0, l.width, l.a - l.d - 0.5});
  ASSERT_GE(ink.right, 0) << "no ink";
  EXPECT_GE(ink.left, column(centre - width / 2) - 1);
  EXPECT_LE(ink.right, column(centre + width / 2) + 1);
  EXPECT_GE(ink.right - ink.left + 1, 0.95 * width / 72 * 96);
}

// Each time option on the example log (windows 0 to 29, one minute apart): the major labels
// centred under their ticks, as wide as their texts at 10 points and at least an em apart, the
// axis label naming the first window's date and the zone.
TEST_P(TimeAxisChart, LabelsStandUnderTheirTicks) {
  const TimeAxisCase& c = GetParam();
  std::vector<std::string> options = c.options;
  options.push_back((sourceDirectory() / "examples" / "replay.log").string());
  const ToolOutcome outcome =
      runToolProcess({.arguments = options,
                      .workingDirectory = work.path(),
                      .environment = {{"PPM_FONT_PATH", std::nullopt}, {"TZ", c.zone}}});
  EXPECT_EQ(outcome.standardOutput, readFile(sourceDirectory() / "examples" / "replay.stdout"));
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
  const DecodedPng png = chart(c.width, c.height);
  ASSERT_TRUE(png.decoded);

  // The rings of the first and last window pull the data area in; no label reaches further.
  const ExpectedLayout l = expectedLayout(font, {0, 29}, {128, 263}, {"160", "200", "240"}, kRadius,
                                          c.width * 72.0 / 96, c.height * 72.0 / 96);
  expectTitle(png, font, l);
  expectAxisLines(png, l, 1.5, 150);
  expectXLabelInk(png, font, l, c.xLabel);
  const double baseline = l.a - l.d + 10 - l.a10;
  double previousEnd = -1e9;
  for (const auto& [window, label] : c.labels) {
    SCOPED_TRACE(label);
    const double width = font.width(label, 10);
    const double xt = l.mapX(window);
    EXPECT_GE(xt - width / 2 - previousEnd, 10) << "an em from the label before";
    previousEnd = xt + width / 2;
    const Box text{xt - width / 2, baseline, xt + width / 2, baseline + l.a10};
    expectTextInk(png,
                  inkWithin(png, {text.left - 1.5, l.a - l.d + 0.3, text.right + 1.5,
                                  l.a - l.d + l.a10 - 0.3}),
                  text, baseline);
  }
}

std::vector<std::pair<double, std::string>> everyFifthMinute(
    const std::vector<std::string>& texts) {
  std::vector<std::pair<double, std::string>> labels;
  for (size_t i = 0; i < texts.size(); ++i)
    labels.push_back({5.0 * static_cast<double>(i), texts[i]});
  return labels;
}

INSTANTIATE_TEST_SUITE_P(
    Options, TimeAxisChart,
    ::testing::Values(
        TimeAxisCase{"utc",
                     {"--start", "2026-03-01T09:00:00Z", "--utc"},
                     "Asia/Kolkata",
                     384,
                     384,
                     everyFifthMinute({"09:00", "09:05", "09:10", "09:15", "09:20", "09:25"}),
                     "1 min intervals from 2026-03-01, UTC"},
        TimeAxisCase{"local",
                     {"--start", "2026-03-01 14:30"},
                     "Asia/Kolkata",
                     384,
                     384,
                     everyFifthMinute({"14:30", "14:35", "14:40", "14:45", "14:50", "14:55"}),
                     "1 min intervals from 2026-03-01, IST"},
        TimeAxisCase{"elapsed",
                     {"--elapsed"},
                     "",
                     384,
                     384,
                     everyFifthMinute({"0:00", "0:05", "0:10", "0:15", "0:20", "0:25"}),
                     "1 min intervals, elapsed"},
        TimeAxisCase{"format",
                     {"--start=@1772355600", "--time-format", "%H.%M"},
                     "Asia/Kolkata",
                     384,
                     384,
                     everyFifthMinute({"14.30", "14.35", "14.40", "14.45", "14.50", "14.55"}),
                     "1 min intervals from 2026-03-01, IST"},
        TimeAxisCase{"epoch",
                     {"--start", "epoch", "--utc", "--size", "1200x400"},
                     "Europe/Berlin",
                     1200,
                     400,
                     {{0, "1970"}, {2, "00:02"}, {4, "00:04"}, {14, "00:14"}, {28, "00:28"}},
                     "1 min intervals from 1970-01-01, UTC"}),
    [](const ::testing::TestParamInfo<TimeAxisCase>& info) { return info.param.name; });

}  // namespace
