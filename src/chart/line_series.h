#pragma once
// The series drawn as a line with a ring on every point, and its legend samples.

#include <string>
#include <vector>

#include "chart/canvas/colour.h"
#include "chart/chart.h"
#include "chart/series_look.h"
#include "error.h"
#include "series_point.h"

inline constexpr double kSeriesLineWidth = 1;  ///< points
inline constexpr double kMarkerRadius = 2.5;   ///< points
inline constexpr double kRingWidth = 0.5;      ///< points

/// How the series is drawn.
struct LineSeriesStyle {
  bool markers = true;  ///< a marker on every point, and one in the legend sample
  /// The colour of the line and the markers, the markers' shape and the line's dashes.
  SeriesLook look = seriesLook(0);
  /// Where more points than pixel columns fall into the data area: each column's band from
  /// its smallest to its largest Y and a line through the columns' means, no markers; the
  /// legend sample follows.
  bool envelope = false;
};

/// Takes the points (the caller's copy: move it in when it is not needed after) and adds them
/// to the chart as a line painter followed, with markers, by a point-marker painter; a
/// non-empty name also gets a legend row showing them. Fails with "NaN data point" or
/// "Infinite data point" at the first value that is not a finite number (X before Y), and then
/// leaves the chart as it was.
Status addLineSeries(Chart& chart, std::string name, std::vector<SeriesPoint> points,
                     LineSeriesStyle style = {});
