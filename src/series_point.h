#pragma once
// The value the tally produces and the chart draws: neither layer needs to know the other.

/// One point of a series: X a window, Y its count (or any pair of values to plot).
struct SeriesPoint {
  double x = 0;
  double y = 0;
};
