// Pixels of drawn charts, checked at positions worked out from the layout: axis lines, tick
// marks, rings and where the series colour may appear.
//
// Key to the formulas: A and D are the ascent and descent (negative) of the 12-point faces,
// A10 the ascent of the X tick labels, Lw the widest Y tick label, sp10 a space of the Y tick
// labels, Hx the height of the X axis band (the bottom of the data region).

#include "chart/chart_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chart/canvas/png_writer.h"
#include "chart/canvas/raster_canvas.h"
#include "chart/chart_layout.h"
#include "chart/fonts/text_metrics.h"
#include "chart/line_series.h"
#include "chart/test_chart.h"
#include "series_point.h"
#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

constexpr Rect kArea{0, 0, 288, 288};
constexpr int kPixels = 384;

double toPixels(double points) { return points / 72 * 96; }
int column(double x) { return static_cast<int>(std::floor(toPixels(x))); }
int row(double y) { return static_cast<int>(std::floor(kPixels - toPixels(y))); }

struct Pixel {
  int r, g, b;
};

Pixel pixelAt(const RasterCanvas& canvas, int x, int y) {
  const size_t at = pixelOffset(canvas.image(), y, x);
  const std::vector<uint8_t>& p = canvas.image().pixels;
  return {p[at], p[at + 1], p[at + 2]};
}

/// Black, white and the greys between have equal components; the series colour does not.
bool tinted(const Pixel& p) { return p.r != p.g || p.g != p.b; }

/// How much of a black line of ink crosses the pixels from `from` to `to` (inclusive) along a
/// row or a column, in pixels: a line 0.5 points wide gives 2/3.
double inkAcross(const RasterCanvas& canvas, int x, int y, int dx, int dy, int count) {
  double ink = 0;
  for (int i = 0; i < count; ++i) ink += (255 - pixelAt(canvas, x + i * dx, y + i * dy).g) / 255.0;
  return ink;
}

double columnInk(const RasterCanvas& canvas, double x, double y) {
  return inkAcross(canvas, column(x), row(y) - 2, 0, 1, 5);
}

double rowInk(const RasterCanvas& canvas, double x, double y) {
  return inkAcross(canvas, column(x) - 2, row(y), 1, 0, 5);
}

bool within(const Rect& r, double widenBy, int x, int y) {
  return x >= column(r.left - widenBy) && x <= column(r.right + widenBy) &&
         y >= row(r.top + widenBy) && y <= row(r.bottom - widenBy);
}

/// The pixels, in columns and rows, that hold the ink of black text within a search rectangle.
struct InkBox {
  int left = kPixels, top = kPixels, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};

InkBox inkWithin(const RasterCanvas& canvas, const Rect& search) {
  InkBox box;
  for (int y = row(search.top); y <= row(search.bottom) && y < kPixels; ++y) {
    for (int x = column(search.left); x <= column(search.right) && x < kPixels; ++x) {
      const Pixel p = pixelAt(canvas, x, y);
      if (tinted(p) || p.g == 255) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

/// The ink lies inside the text's box, allowing a pixel of anti-aliasing, fills most of its
/// length (glyphs stand a little inside their advance widths) and, for a text without
/// descenders, stops at the baseline: a row for level text, a column for text turned upward.
void expectInkAlong(const InkBox& ink, const Rect& text, double baseline, bool turned) {
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.left, column(text.left) - 1);
  EXPECT_LE(ink.right, column(text.right) + 1);
  EXPECT_GE(ink.top, row(text.top) - 1);
  EXPECT_LE(ink.bottom, row(text.bottom) + 1);
  if (turned) {
    EXPECT_GE(ink.bottom - ink.top + 1, 0.85 * toPixels(text.top - text.bottom));
    EXPECT_NEAR(ink.right + 1, toPixels(baseline), 1);
  } else {
    EXPECT_GE(ink.right - ink.left + 1, 0.85 * toPixels(text.right - text.left));
    EXPECT_NEAR(ink.bottom + 1, kPixels - toPixels(baseline), 1);
  }
}

class ChartDrawingTest : public ::testing::Test {
 protected:
  void draw(const std::vector<SeriesPoint>& points) {
    Result<Chart> made = newRunChart();
    ASSERT_TRUE(made) << made.error().text;
    chart = std::move(*made);
    ASSERT_TRUE(addLineSeries(chart, "UAT", points));
    layout = computeLayout(chart, kArea);
    Result<RasterCanvas> created = createRasterCanvas(288, 288);
    ASSERT_TRUE(created) << created.error().text;
    canvas = std::move(*created);
    const Status drawn = drawChart(chart, canvas, kArea);
    ASSERT_TRUE(drawn) << drawn.error().text;
  }

  /// The legend's thumbnail: (268, Hx) to (288, Hx + A).
  Rect thumbnail() const {
    return {268, layout.region.bottom, 288, layout.region.bottom + layout.ascent};
  }

  /// Every pixel in the series colour lies in one of the rectangles, widened by the given
  /// points.
  void expectTintOnlyWithin(const std::vector<Rect>& places, double widenBy) {
    int tintedPixels = 0;
    for (int y = 0; y < kPixels; ++y) {
      for (int x = 0; x < kPixels; ++x) {
        if (!tinted(pixelAt(canvas, x, y))) continue;
        ++tintedPixels;
        bool placed = false;
        for (const Rect& r : places) placed = placed || within(r, widenBy, x, y);
        EXPECT_TRUE(placed) << "series colour at pixel " << x << ", " << y;
        if (!placed) return;
      }
    }
    EXPECT_GT(tintedPixels, 0);
  }

  Chart chart;
  ChartLayout layout;
  RasterCanvas canvas = std::move(createRasterCanvas(288, 288)).value();
};

TEST_F(ChartDrawingTest, EmptyChartShowsOnlyTheLegendSamples) {
  draw({});
  EXPECT_EQ(layout.xRange.minimum, -1);  // the adjusted ranges of a chart without points
  EXPECT_EQ(layout.yRange.maximum, 1);
  expectTintOnlyWithin({thumbnail()}, 1);
  const Rect t = thumbnail();
  const double middle = (t.top - t.bottom) / 2 + t.bottom;
  const Pixel lineSample = pixelAt(canvas, column(272), row(middle));
  EXPECT_TRUE(tinted(lineSample));
  EXPECT_TRUE(tinted(pixelAt(canvas, column(278), row(middle + 2.5))));  // the ring's top
  // The quarter turn of the Y label is undone.
  EXPECT_TRUE(canvas.savedStates.empty());
  EXPECT_EQ(canvas.state.rotation.xx, 1);
  EXPECT_EQ(canvas.state.rotation.xy, 0);
}

TEST_F(ChartDrawingTest, TextsStandWhereTheLayoutPlacesThem) {
  draw({});
  const double a = layout.ascent, d = layout.descent;
  const Rect& data = layout.dataArea;
  const auto width = [&](const FontFace& face, const char* text) { return textWidth(face, text); };

  SCOPED_TRACE("title");
  // The title, centred on 144, its baseline at 300 - 2A.
  const double titleWidth = width(chart.titleFace, "Vandrel PPM vs. Time");
  const double titleBase = 300 - 2 * a;
  expectInkAlong(inkWithin(canvas, {0, layout.top + 1, 288, 288}),
                 {144 - titleWidth / 2, titleBase + d, 144 + titleWidth / 2, titleBase + a},
                 titleBase, false);

  SCOPED_TRACE("x label");
  // The X label, centred on the data area, its baseline at 12 - A - D; the tick labels stand
  // above the search band.
  const double xWidth = width(chart.xAxis.labelFace, "1 min intervals");
  const double xMiddle = (data.left + data.right) / 2;
  const double xBase = 12 - a - d;
  expectInkAlong(inkWithin(canvas, {0, 0, 288, xBase + 9}),
                 {xMiddle - xWidth / 2, xBase + d, xMiddle + xWidth / 2, xBase + a}, xBase, false);

  SCOPED_TRACE("y label");
  // The Y label reads upward, centred on the data area, its baseline on x = 2A - 12 and its
  // glyphs rising to the left.
  const double yWidth = width(chart.yAxis.labelFace, "PPM");
  const double yMiddle = (data.bottom + data.top) / 2;
  const double yBase = 2 * a - 12;
  expectInkAlong(inkWithin(canvas, {0, layout.region.bottom, a - d - 0.5, layout.top}),
                 {yBase - a, yMiddle - yWidth / 2, yBase - d, yMiddle + yWidth / 2}, yBase, true);

  SCOPED_TRACE("legend text");
  // The legend text ends a space before the thumbnail, its baseline at Hx + 12 - A.
  const double legendWidth = width(chart.legend.face, "UAT");
  const double legendEnd = 268 - width(chart.legend.face, " ");
  const double legendBase = layout.region.bottom + 12 - a;
  expectInkAlong(inkWithin(canvas, {200, layout.region.bottom, 267, layout.region.bottom + a}),
                 {legendEnd - legendWidth, legendBase + d, legendEnd, legendBase + a}, legendBase,
                 false);
}

TEST_F(ChartDrawingTest, SingleRingSitsHollowAtTheCentre) {
  draw({{12, 37}});
  const Rect& d = layout.dataArea;
  const double cx = (d.left + d.right) / 2, cy = (d.bottom + d.top) / 2;
  EXPECT_FALSE(tinted(pixelAt(canvas, column(cx), row(cy))));
  for (const double angle : {0.0, std::numbers::pi / 2, std::numbers::pi, 1.5 * std::numbers::pi}) {
    const double x = cx + kMarkerRadius * std::cos(angle);
    const double y = cy + kMarkerRadius * std::sin(angle);
    const Pixel p = pixelAt(canvas, column(x), row(y));
    EXPECT_TRUE(tinted(p)) << "angle " << angle;
    EXPECT_LT(p.g, 200) << "angle " << angle;  // mostly covered by the ring
  }
  const Rect ring{cx - kMarkerRadius, cy - kMarkerRadius, cx + kMarkerRadius, cy + kMarkerRadius};
  expectTintOnlyWithin({ring, thumbnail()}, kRingWidth / 2 + 1);
}

TEST_F(ChartDrawingTest, AxisLinesAndTickMarksStandWhereTheLayoutSays) {
  std::vector<SeriesPoint> points;
  for (int i = 0; i <= 60; ++i) points.push_back({50.0 * i, 120.0 + 44 * ((i * 37) % 61)});
  draw(points);
  const Rect& d = layout.dataArea;
  const double lineWidth = toPixels(0.5);
  const auto xAt = [&](double v) { return d.left + (d.right - d.left) * (v - 0) / (3000 - 0); };
  const auto yAt = [&](double v) {
    return d.bottom + (d.top - d.bottom) * (v - 120) / (2760 - 120);
  };

  // X axis: the line at y2 + 8, with y2 = A - D + A10 the bottom of the tick marks; between
  // ticks 0 and 500 nothing else.
  const double y2 = layout.ascent - layout.descent + layout.tickAscent;
  EXPECT_NEAR(columnInk(canvas, xAt(250), y2 + 8), lineWidth, 0.02);
  // A major mark runs from y2 to y2 + 8, a minor one only from y2 + 4.
  EXPECT_NEAR(rowInk(canvas, xAt(1000), y2 + 2), lineWidth, 0.02);
  EXPECT_NEAR(rowInk(canvas, xAt(500), y2 + 2), 0, 0.02);
  EXPECT_NEAR(rowInk(canvas, xAt(500), y2 + 6), lineWidth, 0.02);

  // Y axis: the line at x3 + 8, with x3 = A - D + Lw + sp10 where the tick marks start; majors
  // 800, 1600, 2400, minors every 400.
  const double x3 = layout.ascent - layout.descent + layout.widestYTickLabel + layout.tickSpace;
  EXPECT_NEAR(rowInk(canvas, x3 + 8, yAt(1000)), lineWidth, 0.02);
  EXPECT_NEAR(columnInk(canvas, x3 + 2, yAt(1600)), lineWidth, 0.02);
  EXPECT_NEAR(columnInk(canvas, x3 + 2, yAt(2000)), 0, 0.02);
  EXPECT_NEAR(columnInk(canvas, x3 + 6, yAt(2000)), lineWidth, 0.02);

  // The rings on the edges of the data area reach out by the outer half of their stroke.
  expectTintOnlyWithin({layout.region, thumbnail()}, kRingWidth / 2 + 0.75);
}

TEST_F(ChartDrawingTest, NothingOfTheSeriesIsPaintedOutsideTheDataArea) {
  draw({{0, 0}, {1, 1}});
  const SeriesPainter& line = *chart.series[0];
  const SeriesPainter& markers = *chart.series[1];
  Result<RasterCanvas> fresh = createRasterCanvas(288, 288);
  ASSERT_TRUE(fresh);
  const std::vector<uint8_t> white = fresh->image().pixels;

  // Both points map far above and right of the area: no line, no ring, no line style set.
  const DataMapping outside{{100, 100, 200, 200}, {5, 6}, {5, 6}};
  line.paint(*fresh, outside);
  markers.paint(*fresh, outside);
  EXPECT_TRUE(fresh->image().pixels == white);
  EXPECT_FALSE(fresh->state.colour.has_value());

  const DataMapping inside{{100, 100, 200, 200}, {0, 1}, {0, 1}};
  line.paint(*fresh, inside);
  EXPECT_EQ(fresh->state.colour, kSeriesColour);
  EXPECT_EQ(fresh->state.lineWidth, kSeriesLineWidth);
  EXPECT_TRUE(fresh->state.dashPattern.empty());
  EXPECT_FALSE(fresh->image().pixels == white);
}

TEST_F(ChartDrawingTest, ValuesTooLargeToTellApartGetNoTicksAndNoSeries) {
  // From 2^53 on, adding 1 no longer widens a one-window range.
  draw({{1e16, 5}, {1e16, 7}});
  EXPECT_TRUE(layout.xTicks.empty());
  EXPECT_FALSE(layout.yTicks.empty());
  expectTintOnlyWithin({thumbnail()}, 1);
}

std::string saveText(const Chart& chart, const fs::path& file) {
  const Status s = saveChart(chart, 288, 288, file.string());
  return s ? "ok" : s.error().text;
}

// The file is created before the drawing and the encoding follow it: the first failure met is
// the result, and a drawing that fails leaves the file empty.
TEST(SaveChart, CreatesTheFileThenDrawsThenEncodes) {
  TemporaryDirectory work;
  Result<Chart> made = newRunChart();
  ASSERT_TRUE(made) << made.error().text;
  Chart chart = std::move(*made);
  ASSERT_TRUE(addLineSeries(chart, "UAT", std::vector<SeriesPoint>{{3, 10}, {4, 2}, {6, 7}}));
  const fs::path png = work.path() / "ppm.png";
  writeFile(png, "an older chart");

  Chart undrawable = chart;
  undrawable.titleFace.name = "Nope";
  EXPECT_EQ(saveText(undrawable, png), "Font name Nope is unknown");
  EXPECT_EQ(fs::file_size(png), 0u);
  const fs::path directory = work.path() / "directory.png";
  fs::create_directory(directory);
  EXPECT_EQ(saveText(undrawable, directory), "open " + directory.string() + ": is a directory");
  EXPECT_EQ(saveText(undrawable, work.path() / "ppm.gif"), "unsupported image format \"gif\"");

  // The file holds the encoding of the chart as drawChart paints it.
  ASSERT_EQ(saveText(chart, png), "ok");
  Result<RasterCanvas> canvas = createRasterCanvas(288, 288);
  ASSERT_TRUE(canvas);
  ASSERT_TRUE(drawChart(chart, *canvas, kArea));
  std::string expected;
  ASSERT_TRUE(writePng(canvas->image(), [&](std::span<const uint8_t> bytes) {
    expected.append(bytes.begin(), bytes.end());
    return success();
  }));
  EXPECT_EQ(readFile(png), expected);
}

}  // namespace
