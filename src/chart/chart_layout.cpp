// Implementation notes: every sum is evaluated in the order its terms are listed in the
// comments (label, tick labels or marks, half the axis line, the gap), so that the layout is
// the same to the last bit wherever it is computed.

#include "chart/chart_layout.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "chart/fonts/text_metrics.h"
#include "chart/polyline_clip.h"
#include "chart/time_axis_layout.h"

namespace {

bool hasTickMarks(const ChartAxis& axis, const std::vector<AxisTick>& ticks) {
  return !ticks.empty() && axis.tickStyle.width > 0 && axis.tickLength > 0;
}

/// The Y axis column: the label's line height (it stands turned), the widest tick label and a
/// space of the label face, the tick length, half the axis line and the axis gap.
double yColumnWidth(const ChartAxis& axis, const std::vector<AxisTick>& ticks,
                    double widestTickLabel, double labelSpace) {
  const FaceMetrics label = faceMetrics(axis.labelFace);
  double width = 0;
  if (!axis.label.empty()) width += label.ascent - label.descent;
  if (!ticks.empty() && widestTickLabel > 0) width += widestTickLabel + labelSpace;
  if (hasTickMarks(axis, ticks)) width += axis.tickLength;
  return width + axis.lineStyle.width / 2 + axis.axisGap;
}

/// The X axis band: the label's line height, the tick length, the tallest tick label, half the
/// axis line and the axis gap.
double xBandHeight(const ChartAxis& axis, const std::vector<AxisTick>& ticks) {
  const FaceMetrics label = faceMetrics(axis.labelFace);
  double height = 0;
  if (!axis.label.empty()) height += label.ascent - label.descent;
  if (hasTickMarks(axis, ticks)) height += axis.tickLength;
  if (!ticks.empty()) {
    double tallest = 0;
    for (const AxisTick& t : ticks) {
      if (isMajor(t)) tallest = std::max(tallest, blockHeight(axis.tickLabelFace, t.label));
    }
    height += tallest;
  }
  return height + axis.lineStyle.width / 2 + axis.axisGap;
}

/// Whether the major ticks stand at least `gap` apart (in the range's units): majors come first
/// in the list, in ascending order.
bool majorsApart(const std::vector<AxisTick>& ticks, double gap) {
  for (size_t i = 1; i < ticks.size() && isMajor(ticks[i]); ++i) {
    if (ticks[i].value - ticks[i - 1].value < gap) return false;
  }
  return true;
}

/// The ticks of an X range, from its own `ticks`, as many as fit side by side, a space apart, on
/// the width: for labels that name windows beyond 2^53 in full (a range counted from an
/// origin), or that would run into each other. A bound on their count
/// alone is not enough: steps of whole numbers seldom divide the range, so fewer ticks may
/// still stand closer than that.
std::vector<AxisTick> spacedTicks(const ChartAxis& axis, const AxisRange& range,
                                  std::vector<AxisTick> ticks, double width) {
  double widest = 0;
  for (const AxisTick& t : ticks) {
    if (isMajor(t)) widest = std::max(widest, textWidth(axis.tickLabelFace, t.label));
  }
  const double room = widest + textWidth(axis.tickLabelFace, " ");
  if (!(room > 0) || !(width > 0)) return ticks;
  const double gap = room / width * (range.maximum - range.minimum);
  for (auto most = static_cast<size_t>(std::min(width / room, 1e6)) + 1;; --most) {
    ticks = axisTicks(range, most);
    if (most == 1 || majorsApart(ticks, gap)) return ticks;
  }
}

/// Whether the labels of neighbouring major ticks, each centred under its tick, stand at least
/// a space apart on `width`.
bool labelsApart(const ChartAxis& axis, const AxisRange& range, const std::vector<AxisTick>& ticks,
                 double width) {
  return centredLabelsApart(axis.tickLabelFace, range, ticks, {0, width},
                            textWidth(axis.tickLabelFace, " "));
}

/// How far the data region keeps from the chart's right edge where no legend stands over it:
/// enough for the outer half of the last ring's stroke and of the line.
constexpr double kClearOfRightEdge = 0.5;

/// Where the data region ends on the right: at the chart's edge under a legend inside it;
/// before the legend's column, a space apart, when the legend stands outside; else clear of the
/// edge.
double regionRight(const Legend& legend, const Rect& area) {
  if (legend.placement == LegendPlacement::inside) return area.right;
  if (legend.placement == LegendPlacement::none || legend.rows.empty())
    return area.right - kClearOfRightEdge;
  double widest = 0;
  for (const LegendRow& row : legend.rows)
    widest = std::max(widest, textWidth(legend.face, row.text));
  const double space = textWidth(legend.face, " ");
  return area.right - legend.thumbnailWidth - space - widest - space;
}

/// Whether a marker box can stand inside the ranges: one with an extent must lie within them.
bool standsInside(const MarkerBox& box) {
  const bool outsideX = box.right - box.left > 0 && (box.x < 0 || box.x > 1);
  const bool outsideY = box.top - box.bottom > 0 && (box.y < 0 || box.y > 1);
  return !outsideX && !outsideY;
}

/// The axis ranges and the ticks that depend on the ranges alone: a time axis chooses its
/// ticks once the room for their labels is known, an X axis counted from an origin once the
/// region's width is.
void setRanges(const Chart& chart, ChartLayout& layout) {
  layout.xRange = axisRange(chart.xAxis.minimum, chart.xAxis.maximum, chart.xAxis.smallestPositive,
                            chart.xAxis.limits);
  layout.yRange = axisRange(chart.yAxis.minimum, chart.yAxis.maximum, chart.yAxis.smallestPositive,
                            chart.yAxis.limits);
  layout.xRange.origin = chart.xAxis.origin;
  layout.yRange.origin = chart.yAxis.origin;
  if (!chart.xAxis.timeScale) layout.xTicks = axisTicks(layout.xRange);
  layout.yTicks = axisTicks(layout.yRange);
}

/// The metrics of the faces and texts that the columns and bands are made of.
void measureTexts(const Chart& chart, ChartLayout& layout) {
  const FaceMetrics title = faceMetrics(chart.titleFace);
  layout.ascent = title.ascent;
  layout.descent = title.descent;
  layout.tickAscent = faceMetrics(chart.xAxis.tickLabelFace).ascent;
  layout.labelSpace = textWidth(chart.yAxis.labelFace, " ");
  layout.tickSpace = textWidth(chart.yAxis.tickLabelFace, " ");
  for (const AxisTick& t : layout.yTicks) {
    if (isMajor(t)) {
      layout.widestYTickLabel =
          std::max(layout.widestYTickLabel, textWidth(chart.yAxis.tickLabelFace, t.label));
    }
  }
}

/// The data region: below the title, right of the Y axis column, above the X axis band and
/// left of the legend's column.
void placeRegion(const Chart& chart, const Rect& area, ChartLayout& layout) {
  const bool timeAxis = chart.xAxis.timeScale.has_value();
  layout.top = area.top;
  if (!chart.title.empty())
    layout.top = area.top - (layout.ascent - layout.descent) - chart.titleGap;
  layout.yColumnWidth =
      yColumnWidth(chart.yAxis, layout.yTicks, layout.widestYTickLabel, layout.labelSpace);
  const double right = regionRight(chart.legend, area);
  layout.legendRight = area.right;
  // Ticks of long window numbers (of windows of a second on ticks of Unix time, say) may run
  // into each other: then they stand as those counted from an origin do.
  const double regionWidth = right - area.left - layout.yColumnWidth;
  if (!timeAxis && (layout.xRange.origin ||
                    !labelsApart(chart.xAxis, layout.xRange, layout.xTicks, regionWidth))) {
    layout.xTicks = spacedTicks(chart.xAxis, layout.xRange, std::move(layout.xTicks), regionWidth);
  }
  // The band holds the time axis's ticks wherever its range can have any; their height is
  // the face's ascent, whatever their labels.
  const std::vector<AxisTick> bandTicks = timeAxis && isUsableRange(layout.xRange)
                                              ? std::vector<AxisTick>{{layout.xRange.minimum, " "}}
                                              : layout.xTicks;
  layout.xBandHeight = xBandHeight(chart.xAxis, bandTicks);
  layout.region = {area.left + layout.yColumnWidth, area.bottom + layout.xBandHeight, right,
                   layout.top};
}

/// Offers every marker box of every series that can stand inside the ranges to both sides of
/// both searches.
void offerMarkerBoxes(const Chart& chart, const ChartLayout& layout, InsetSearch& horizontal,
                      InsetSearch& vertical) {
  const MarkerBoxVisitor offerBox = [&](const MarkerBox& box) {
    if (!standsInside(box)) return;
    const InsetCandidate h{box.x, box.left, box.right}, v{box.y, box.bottom, box.top};
    horizontal.offerLow(h);
    horizontal.offerHigh(h);
    vertical.offerLow(v);
    vertical.offerHigh(v);
  };
  for (const auto& painter : chart.series) {
    painter->visitMarkerBoxes(layout.xRange, layout.yRange, offerBox);
  }
}

/// Offers the label of every major tick to the upper end of its axis's search: on X the label
/// is centred on its tick, on Y its ascent is.
void offerTickLabels(const Chart& chart, const ChartLayout& layout, InsetSearch& horizontal,
                     InsetSearch& vertical) {
  for (const AxisTick& t : layout.xTicks) {
    if (!isMajor(t)) continue;
    const double w = textWidth(chart.xAxis.tickLabelFace, t.label);
    horizontal.offerHigh({relativePosition(layout.xRange, t.value), -w / 2, w / 2});
  }
  const double yTickAscent = faceMetrics(chart.yAxis.tickLabelFace).ascent;
  for (const AxisTick& t : layout.yTicks) {
    if (isMajor(t)) {
      vertical.offerHigh(
          {relativePosition(layout.yRange, t.value), -yTickAscent / 2, yTickAscent / 2});
    }
  }
}

/// The data area: the region inset so that every marker fits inside it, and so does the label
/// of a tick at the upper end of each axis. The marks are offered to both sides first, then the
/// tick labels; a time axis chooses its ticks in between, on the room the marks leave.
void placeDataArea(const Chart& chart, ChartLayout& layout) {
  InsetSearch horizontal(layout.region.left, layout.region.right);
  InsetSearch vertical(layout.region.bottom, layout.region.top);
  offerMarkerBoxes(chart, layout, horizontal, vertical);
  if (chart.xAxis.timeScale) {
    TimeTickChoice choice = chooseTimeTicks(chart.xAxis, layout.xRange, horizontal);
    layout.xTicks = std::move(choice.ticks);
    layout.xTimeStep = std::move(choice.stepName);
  }
  offerTickLabels(chart, layout, horizontal, vertical);
  const Extent h = horizontal.extent();
  const Extent v = vertical.extent();
  layout.dataArea = {h.low, v.low, h.high, v.high};
}

}  // namespace

bool centredLabelsApart(const FontFace& face, const AxisRange& range,
                        const std::vector<AxisTick>& ticks, const Extent& e, double gap) {
  double previousRight = -std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < ticks.size() && isMajor(ticks[i]); ++i) {
    const double xt = mapX(DataMapping{{e.low, 0, e.high, 0}, range, {}}, ticks[i].value);
    if (!withinExtent(xt, e.low, e.high)) continue;
    const double w = textWidth(face, ticks[i].label);
    if (xt - w / 2 < previousRight + gap) return false;
    previousRight = xt + w / 2;
  }
  return true;
}

void InsetSearch::offerLow(const InsetCandidate& c) {
  if (!(c.high - c.low > 0 && c.position >= 0)) return;
  const double e = lo + (hi - lo) * c.position + c.low;
  if (e < lowEdge) {
    lowEdge = e;
    pl = c.position;
    dl = c.low;
  }
}

void InsetSearch::offerHigh(const InsetCandidate& c) {
  if (!(c.high - c.low > 0 && c.position <= 1)) return;
  const double e = lo + (hi - lo) * c.position + c.high;
  if (e > highEdge) {
    highEdge = e;
    ph = c.position;
    dh = c.high;
  }
}

// pl, dl are the position and low offset of the candidate reaching furthest below lo; ph, dh
// the position and high offset of the one reaching furthest above hi. The result maps pl to
// a = lo - dl and ph to b = hi - dh, so that both marks end exactly on lo and hi.
Extent InsetSearch::extent() const {
  // One mark reaching past both ends from the same place leaves nothing to solve for; that
  // needs an extent narrower than the mark, and then no inset helps.
  if (pl == ph) return {lo, hi};
  const double a = lo - dl;
  const double b = hi - dh;
  return {(pl * b - ph * a) / (pl - ph), ((pl - 1) * b - ph * a + a) / (pl - ph)};
}

ChartLayout computeLayout(const Chart& chart, const Rect& area) {
  ChartLayout layout;
  setRanges(chart, layout);
  measureTexts(chart, layout);
  placeRegion(chart, area, layout);
  placeDataArea(chart, layout);
  return layout;
}
