/*
 * Checks what adding a line series does to a chart and what the line painter draws. The first
 * tests look at the chart's painters, axis ranges and legend rows after a call that fails,
 * succeeds, or gets no points or no name. The last one compares the painter's pixels with a plain
 * reference drawing that always goes through clipping.
 */
#include "chart/line_series.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "chart/canvas/raster_canvas.h"
#include "chart/polyline_clip.h"
#include "series_point.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(AddLineSeries, RejectsValuesThatAreNotFiniteAndLeavesTheChartAlone) {
  struct Case {
    std::vector<SeriesPoint> points;
    const char* error;
  };
  const Case cases[] = {
      {{{kNaN, 1}}, "NaN data point"},
      {{{1, kNaN}}, "NaN data point"},
      {{{kInf, 1}}, "Infinite data point"},
      {{{1, -kInf}}, "Infinite data point"},
      {{{kNaN, kInf}}, "NaN data point"},  // X is checked before Y
      {{{kInf, kNaN}}, "Infinite data point"},
      {{{1, 1}, {2, kInf}, {kNaN, 3}}, "Infinite data point"},  // the first bad value decides
  };
  for (const Case& c : cases) {
    Chart chart;
    const Status added = addLineSeries(chart, "UAT", c.points);
    // An assertion rather than an expectation, because the error is read next and exists only
    // after a failure.
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().text, c.error);
    EXPECT_TRUE(chart.series.empty());
    EXPECT_TRUE(chart.legend.rows.empty());
    // An axis without data starts inverted, minimum at +infinity and maximum at -infinity, so that
    // the first value replaces both; finding it unchanged shows that no range was merged.
    EXPECT_EQ(chart.xAxis.minimum, kInf);
    EXPECT_EQ(chart.yAxis.maximum, -kInf);
  }
}

TEST(AddLineSeries, AddsLineThenMarkersAndTheirLegendRow) {
  Chart chart;
  std::vector<SeriesPoint> points{{3, 10}, {4, 2}, {6, 7}};
  ASSERT_TRUE(addLineSeries(chart, "UAT", points));
  points[0] = {-100, 100};  // the chart holds its own copy

  ASSERT_EQ(chart.series.size(), 2u);
  EXPECT_EQ(chart.xAxis.minimum, 3);
  EXPECT_EQ(chart.xAxis.maximum, 6);
  EXPECT_EQ(chart.yAxis.minimum, 2);
  EXPECT_EQ(chart.yAxis.maximum, 10);
  for (const auto& painter : chart.series) {
    const std::optional<DataRange> range = painter->dataRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->minX, 3);
    EXPECT_EQ(range->maxY, 10);
  }
  EXPECT_TRUE(chart.series[0]->markerBoxes({3, 6}, {2, 10}).empty());  // the line has no marks
  const std::vector<MarkerBox> boxes = chart.series[1]->markerBoxes({3, 6}, {2, 10});
  ASSERT_EQ(boxes.size(), 3u);
  // Boxes are placed by fractions of the axis ranges: the second point (4, 2) lies at (4 - 3) / (6
  // - 3) = 1/3 across and at the bottom, 0.
  EXPECT_EQ(boxes[1].x, 1.0 / 3);
  EXPECT_EQ(boxes[1].y, 0);
  EXPECT_EQ(boxes[2].x, 1);
  // The extents are the marker radius in points around that position, not fractions of the axis.
  EXPECT_EQ(boxes[2].left, -2.5);
  EXPECT_EQ(boxes[2].top, 2.5);

  ASSERT_EQ(chart.legend.rows.size(), 1u);
  EXPECT_EQ(chart.legend.rows[0].text, "UAT");
  // Both lists hold the same painter objects, which lets the legend sample follow what the painter
  // did on the chart.
  EXPECT_EQ(chart.legend.rows[0].thumbnails, chart.series);
}

TEST(AddLineSeries, EmptySeriesChangesNoRange) {
  Chart chart;
  ASSERT_TRUE(addLineSeries(chart, "UAT", {}));
  ASSERT_EQ(chart.series.size(), 2u);
  // The range is present but still inverted, so merging it into the axes changes nothing.
  const std::optional<DataRange> range = chart.series[1]->dataRange();
  ASSERT_TRUE(range);
  EXPECT_EQ(range->minX, kInf);
  EXPECT_EQ(range->maxY, -kInf);
  EXPECT_EQ(chart.xAxis.minimum, kInf);
  EXPECT_EQ(chart.xAxis.maximum, -kInf);
  EXPECT_EQ(chart.legend.rows.size(), 1u);
}

TEST(AddLineSeries, NoLegendRowWithoutAName) {
  Chart chart;
  ASSERT_TRUE(addLineSeries(chart, "", std::vector<SeriesPoint>{{1, 1}}));
  EXPECT_EQ(chart.series.size(), 2u);
  EXPECT_TRUE(chart.legend.rows.empty());
}

// The line as described: every point mapped, the polyline clipped to the area, each piece
// stroked as a path of a move and lines.
RasterCanvas lineByClippedPaths(const std::vector<SeriesPoint>& points,
                                const DataMapping& mapping) {
  RasterCanvas canvas = std::move(createRasterCanvas(288, 288)).value();
  Polyline line;
  for (const SeriesPoint& p : points) line.push_back({mapX(mapping, p.x), mapY(mapping, p.y)});
  // The reference repeats the default style by hand, so it matches only while series look 0 has
  // this colour and a solid line.
  setColour(canvas, kSeriesColour);
  setLineWidth(canvas, kSeriesLineWidth);
  for (const Polyline& piece : clipPolyline(line, mapping.area)) {
    Path path;
    path.moveTo(piece[0].x, piece[0].y);
    for (size_t i = 1; i < piece.size(); ++i) path.lineTo(piece[i].x, piece[i].y);
    stroke(canvas, path);
  }
  return canvas;
}

TEST(LinePainter, PaintsTheClippedLine) {
  std::vector<SeriesPoint> points;
  // Since 7919 leaves 62 modulo 97, Y jumps 0.5, 62.5, 27.5 and so on. As 97 is prime, 500 points
  // reach each value from 0.5 to 96.5, the full Y range used in the cases below.
  for (int i = 0; i < 500; ++i) points.push_back({static_cast<double>(i), (i * 7919) % 97 + 0.5});
  const Rect area{40, 30, 280, 250};
  struct Case {
    const char* what;
    AxisRange x, y;
  };
  // The first two cases take the painter's direct route, which strokes from the points without
  // copying them; the last two have points outside the area and go through clipping.
  const Case cases[] = {
      {"every point inside", {0, 499}, {0.5, 96.5}},
      {"a point on each edge, within the tolerance", {1e-9, 499 - 1e-9}, {0.5 + 1e-9, 96.5}},
      {"leaving the area and coming back", {0, 499}, {20, 70}},
      {"beyond the right edge", {0, 300}, {0.5, 96.5}},
  };
  Chart chart;
  ASSERT_TRUE(addLineSeries(chart, "", points));
  for (const Case& c : cases) {
    const DataMapping mapping{area, c.x, c.y};
    RasterCanvas painted = std::move(createRasterCanvas(288, 288)).value();
    // Painter 0 is the line alone; the markers are a separate painter and would spoil the
    // comparison.
    chart.series[0]->paint(painted, mapping);
    const RasterCanvas expected = lineByClippedPaths(points, mapping);
    // Pixels must match exactly, so the direct route may not differ from the clipped one even in
    // antialiasing.
    EXPECT_EQ(painted.image().pixels, expected.image().pixels) << c.what;
  }
}

}  // namespace
