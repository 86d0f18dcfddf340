#pragma once
// The chart record: its texts, axes, legend and series painters, and how it is filled.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/axis/axis_range.h"
#include "chart/axis/time_scale.h"
#include "chart/canvas/colour.h"
#include "chart/fonts/font_face.h"
#include "chart/legend_placement.h"
#include "chart/series_painter.h"
#include "error.h"

/// How a line is stroked.
struct LineStyle {
  Colour colour = kBlack;
  double width = 0.5;               ///< points
  std::vector<double> dashPattern;  ///< empty: solid
  double dashOffset = 0;
};

struct ChartAxis {
  /// No data seen yet: the range grows from plus to minus infinity.
  double minimum = std::numeric_limits<double>::infinity();
  double maximum = -std::numeric_limits<double>::infinity();
  std::string label;
  FontFace labelFace;  ///< 12 points
  Colour labelColour = kBlack;
  LineStyle lineStyle;
  double axisGap = 5;      ///< between the axis line and the data area
  FontFace tickLabelFace;  ///< 10 points
  Colour tickLabelColour = kBlack;
  LineStyle tickStyle;
  double tickLength = 8;  ///< minor tick marks are half as long
  /// Set: the values are whole numbers counted from this one (see AxisRange).
  std::optional<int64_t> origin;
  /// The smallest data value above 0 (for a logarithmic axis); plus infinity without one.
  double smallestPositive = std::numeric_limits<double>::infinity();
  /// Ends fixed by the user, and the scale.
  AxisLimits limits;
  /// Set: the values are windows of this scale, and the ticks stand at round times.
  std::optional<TimeScale> timeScale;
};

using PainterList = std::vector<std::shared_ptr<const SeriesPainter>>;

struct LegendRow {
  std::string text;
  PainterList thumbnails;  ///< painted in order into the row's thumbnail rectangle
};

/// The legend stands in the lower right corner of the space between the axes, or right of it.
struct Legend {
  FontFace face;  ///< 12 points; legend text is always black
  LegendPlacement placement = LegendPlacement::inside;
  double rowGap = 0;
  double horizontalOffset = 0, verticalOffset = 0;
  double thumbnailWidth = 20;
  std::vector<LegendRow> rows;
};

struct Chart {
  std::string title;
  FontFace titleFace;  ///< 12 points
  Colour titleColour = kBlack;
  double titleGap = 0;  ///< between the title band and the rest
  std::optional<Colour> background = kWhite;
  ChartAxis xAxis, yAxis;
  Legend legend;
  PainterList series;
};

/// A chart with the default style and no data. Opens the six faces (title, X label, X tick
/// labels, Y label, Y tick labels, legend) in that order; the first failure is returned as it
/// came.
Result<Chart> newChart();

/// Appends the painters in order and grows both axis ranges to cover every data range they
/// report; no margin is added.
void addSeries(Chart& chart, const PainterList& painters);

void addLegendRow(Chart& chart, std::string text, PainterList thumbnails);
