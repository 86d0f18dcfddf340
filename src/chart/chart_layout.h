#pragma once
// Where every element of the chart stands: the axis columns, the data region and the data
// area after the marker inset.

#include <string>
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

/// Shrinks lo..hi so that, once relative positions are mapped onto the result, the candidate
/// reaching furthest below lo ends exactly on lo and the one reaching furthest above hi
/// exactly on hi, one candidate at a time, so that a million marks need no list: offer the
/// candidates of each side in order (the first of equal reach wins), then ask for the extent.
struct InsetSearch {
  InsetSearch(double low, double high) : lo(low), hi(high), lowEdge(low), highEdge(high) {}

  void offerLow(const InsetCandidate& c);
  void offerHigh(const InsetCandidate& c);
  Extent extent() const;

  double lo, hi;
  double lowEdge, pl = 0, dl = 0;   ///< the furthest reach below, its position and offset
  double highEdge, ph = 1, dh = 0;  ///< the furthest reach above
};

struct ChartLayout {
  AxisRange xRange, yRange;  ///< the axis ranges as adjusted for drawing
  std::vector<AxisTick> xTicks, yTicks;
  std::string xTimeStep;        ///< on a time axis, the major step chosen ("15 min"); else empty
  double ascent = 0;            ///< of the title face
  double descent = 0;           ///< of the title face, negative below the baseline
  double tickAscent = 0;        ///< of the X tick label face
  double labelSpace = 0;        ///< a space in the Y axis label face, after the tick labels
  double tickSpace = 0;         ///< a space in the Y tick label face, before the tick marks
  double widestYTickLabel = 0;  ///< of the major Y tick labels
  double yColumnWidth = 0;      ///< the Y axis column, from the left edge to the data region
  double xBandHeight = 0;       ///< the X axis band, from the bottom edge to the data region
  double top = 0;               ///< below the title band: everything but the title stays below
  Rect region;                  ///< the data region, between the axes and below the title
  Rect dataArea;                ///< where the series are painted: the region less the inset
  double legendRight = 0;       ///< the right edge of the legend's thumbnails
};

/// Whether the labels of the major ticks (first in the list), each centred on its place on the
/// extent, stand at least `gap` apart; a tick placed outside the extent has no label to count.
bool centredLabelsApart(const FontFace& face, const AxisRange& range,
                        const std::vector<AxisTick>& ticks, const Extent& e, double gap);

/// Lays the chart out on the area with its ranges adjusted; the chart itself is not changed.
ChartLayout computeLayout(const Chart& chart, const Rect& area);
