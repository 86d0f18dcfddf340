#pragma once
// The places where a recording restarted: a thin dashed grey vertical line at each, under the
// series, and a legend row for them.

#include <vector>

#include "chart/canvas/colour.h"
#include "chart/chart.h"

inline constexpr Colour kRestartColour{128, 128, 128, 255};
inline constexpr double kRestartLineWidth = 0.5;  ///< points
/// Dash and gap, in points.
inline constexpr double kRestartDash = 2, kRestartGap = 2;

/// Adds a line at each X (in the X axis's values), from the data area's bottom to its top,
/// under every series already added and to come, and the legend row "restart" with a sample
/// of the line. The X values change no axis range. Lines that would fall on the same place of
/// the image as the one before are drawn once.
void addRestartMarks(Chart& chart, std::vector<double> xs);
