#pragma once
// Clipping a polyline to a rectangle, edge by edge.

#include <vector>

#include "chart/rect.h"

struct CanvasPoint {
  double x = 0, y = 0;
  friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

using Polyline = std::vector<CanvasPoint>;

/// The parts of the polyline inside the rectangle (widened by 3e-8 points on every side), in
/// order. Clipped against the right, left, bottom and top edges in turn; a part that leaves
/// the rectangle ends on the edge at the crossing point and the next starts there. Parts of
/// fewer than two points are dropped, so a polyline of 0 or 1 points gives none.
std::vector<Polyline> clipPolyline(const Polyline& polyline, const Rect& area);
