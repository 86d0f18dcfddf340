#include "chart/time_axis_layout.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "chart/fonts/text_metrics.h"
#include "chart/polyline_clip.h"

namespace {

/// Whether the labels of the major ticks that are drawn stand at least `gap` apart, on the
/// extent that the marks and these labels leave (as the layout will compute it).
bool labelsApart(const ChartAxis& axis, const AxisRange& range, const InsetSearch& marks,
                 const std::vector<AxisTick>& majors, double gap) {
  InsetSearch search = marks;
  for (const AxisTick& t : majors) {
    const double w = textWidth(axis.tickLabelFace, t.label);
    search.offerHigh({relativePosition(range, t.value), -w / 2, w / 2});
  }
  return centredLabelsApart(axis.tickLabelFace, range, majors, search.extent(), gap);
}

}  // namespace

TimeTickChoice chooseTimeTicks(const ChartAxis& axis, const AxisRange& range,
                               const InsetSearch& marks) {
  // Labels an em apart, so that each reads as one; no more than this many fit.
  const double gap = axis.tickLabelFace.size;
  const double room = std::max(0.0, marks.hi - marks.lo);
  const double fit = gap > 0 ? std::min(room / gap, 1e6) : 1e6;
  const auto mostMajors = static_cast<size_t>(fit) + 2;
  TimeScale scale = *axis.timeScale;
  scale.valueOrigin = range.origin.value_or(0);
  return timeAxisTicks(scale, range, mostMajors, [&](const std::vector<AxisTick>& majors) {
    return labelsApart(axis, range, marks, majors, gap);
  });
}
