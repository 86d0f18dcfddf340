#pragma once
// Points and polygons on the image's pixel grid: what paths, strokes and text outlines become
// and what scan conversion consumes.

#include <vector>

/// Pixel coordinates, x to the right and y down from the image's top left corner; truncated
/// toward zero to the 1/64-pixel grid only at scan conversion.
struct PixelPoint {
  double x = 0, y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

/// A closed polygon: the last vertex joins the first.
using Polygon = std::vector<PixelPoint>;
