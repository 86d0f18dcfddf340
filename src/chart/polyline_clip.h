#pragma once
// Clipping a polyline to a rectangle, edge by edge.

#include <vector>

#include "chart/rect.h"

struct CanvasPoint {
  double x = 0, y = 0;
  friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

using Polyline = std::vector<CanvasPoint>;

/// Distance by which an inside test against the data area (in points) may miss an edge.
inline constexpr double kInsideTolerance = 3e-8;

/// From low to high, widened by the tolerance at both ends; a NaN position is outside.
inline bool withinExtent(double v, double low, double high) {
  return v >= low - kInsideTolerance && v <= high + kInsideTolerance;
}

/// Inside the rectangle widened by the tolerance on every side; a NaN position is outside.
inline bool insideWidened(const Rect& area, double x, double y) {
  return withinExtent(x, area.left, area.right) && withinExtent(y, area.bottom, area.top);
}

/// The parts of the polyline inside the rectangle (widened by the tolerance on every side), in
/// order. Clipped against the right, left, bottom and top edges in turn; a part that leaves
/// the rectangle ends on the edge at the crossing point and the next starts there. Parts of
/// fewer than two points are dropped, so a polyline of 0 or 1 points gives none. A point that is
/// not finite (one without a place) breaks the polyline there.
std::vector<Polyline> clipPolyline(const Polyline& polyline, const Rect& area);
