#pragma once
// The ticks of a time axis, chosen at the chart's size with the chart's own text metrics.

#include "chart/axis/axis_range.h"
#include "chart/axis/time_ticks.h"
#include "chart/chart.h"
#include "chart/chart_layout.h"

/// The ticks of the X axis on its time scale: the smallest step whose major labels, measured
/// in the tick label face and placed on the data area that they and the marks leave, stand at
/// least an em apart. `marks` is the horizontal inset search with every marker box offered
/// and no tick label yet.
TimeTickChoice chooseTimeTicks(const ChartAxis& axis, const AxisRange& range,
                               const InsetSearch& marks);
