#pragma once
// Scan conversion with exact-area anti-aliasing, and source-over compositing of the coverage
// into an RGBA image.

#include <cstdint>
#include <span>
#include <vector>

#include "chart/canvas/colour.h"
#include "chart/canvas/image.h"

enum class FillRule { nonZero, evenOdd };

/// Pixel coordinates, x to the right and y down from the image's top left corner; truncated
/// toward zero to the 1/64-pixel grid only at scan conversion.
struct PixelPoint {
  double x = 0, y = 0;
};

/// A closed polygon: the last vertex joins the first.
using Polygon = std::vector<PixelPoint>;

/// Fills the polygons together, in one pass, with the fill rule, compositing the colour into
/// the image by each pixel's coverage. Pixels outside the image and uncovered pixels are not
/// touched.
void fillPolygons(Image& image, std::span<const Polygon> polygons, FillRule rule, Colour colour);
