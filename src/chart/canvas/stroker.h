#pragma once
// Stroke outlines: one polygon per subpath, flat ends, bevelled joins.

#include <span>
#include <vector>

#include "chart/canvas/path_flattening.h"
#include "chart/canvas/pixel_geometry.h"

/// The outline polygons of the subpaths for a line `widthPx` pixels wide, to be filled
/// together with the non-zero rule. A subpath without a segment of non-zero length gives none.
std::vector<Polygon> strokePolygons(std::span<const Subpath> subpaths, double widthPx);
