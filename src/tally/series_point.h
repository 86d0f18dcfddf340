#pragma once

/// One point of a chart series: X a window, Y its count (or any pair of values to plot).
struct SeriesPoint {
  double x = 0;
  double y = 0;
};
