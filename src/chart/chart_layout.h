#pragma once
// Where every element of the chart stands: the axis columns, the data region and the data
// area after the marker inset.

#include <span>
#include <vector>

#include "chart/axis/axis_range.h"
#include "chart/axis/axis_ticks.h"
#include "chart/chart.h"
#include "chart/rect.h"

/// One side of a mark along one axis: its relative position and its offsets in points.
struct InsetCandidate {
  double position = 0;
  double low = 0, high = 0;
};

/// A stretch of one canvas axis, in points.
struct Extent {
  double low = 0, high = 0;
};

/// The search of insetExtent one candidate at a time, so that a million marks need no list:
/// offer the candidates of each side in order (the first of equal reach wins), then ask for
/// the extent.
struct InsetSearch {
  InsetSearch(double lo, double hi) : lo(lo), hi(hi), lowEdge(lo), highEdge(hi) {}

  void offerLow(const InsetCandidate& c);
  void offerHigh(const InsetCandidate& c);
  Extent extent() const;

  double lo, hi;
  double lowEdge, pl = 0, dl = 0;   ///< the furthest reach below, its position and offset
  double highEdge, ph = 1, dh = 0;  ///< the furthest reach above
};

/// Shrinks lo..hi so that, once relative positions are mapped onto the result, the candidate
/// reaching furthest below lo ends exactly on lo and the one reaching furthest above hi
/// exactly on hi. The low side is judged on `lowSide`, the high side on `highSide`.
Extent insetExtent(double lo, double hi, std::span<const InsetCandidate> lowSide,
                   std::span<const InsetCandidate> highSide);

struct ChartLayout {
  AxisRange xRange, yRange;  ///< adjusted
  std::vector<AxisTick> xTicks, yTicks;
  double ascent = 0;            ///< A: of the title face
  double descent = 0;           ///< D: of the title face, negative below the baseline
  double tickAscent = 0;        ///< A10: of the X tick label face
  double labelSpace = 0;        ///< sp12: a space in the Y axis label face
  double tickSpace = 0;         ///< sp10: a space in the Y tick label face
  double widestYTickLabel = 0;  ///< Lw
  double yColumnWidth = 0;      ///< Wy
  double xBandHeight = 0;       ///< Hx
  double top = 0;               ///< T: everything but the title stays below it
  Rect region;                  ///< the data region before the inset
  Rect dataArea;                ///< (n, n') to (m, m'): where the series are painted
};

/// Lays the chart out on the area with its ranges adjusted; the chart itself is not changed.
ChartLayout computeLayout(const Chart& chart, const Rect& area);
