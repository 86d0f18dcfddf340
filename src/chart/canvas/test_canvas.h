#pragma once
// For tests: shapes filled and stroked the plain way, as whole lists of polygons. The canvas
// streams its edges instead; these are the oracles that its streamed outlines and fills are
// checked against.

#include <span>
#include <vector>

#include "chart/canvas/colour.h"
#include "chart/canvas/image.h"
#include "chart/canvas/path_flattening.h"
#include "chart/canvas/pixel_geometry.h"
#include "chart/canvas/rasteriser.h"

/// Fills the polygons together, in one pass, with the fill rule, compositing the colour into
/// the image by each pixel's coverage. Pixels outside the image and uncovered pixels are not
/// touched.
void fillPolygons(Rasteriser& rasteriser, Image& image, std::span<const Polygon> polygons,
                  FillRule rule, Colour colour);
/// As above with a rasteriser of its own (allocated per call: for one-off fills).
void fillPolygons(Image& image, std::span<const Polygon> polygons, FillRule rule, Colour colour);

/// The outline polygons of the subpaths for a line `widthPx` pixels wide, to be filled
/// together with the non-zero rule: per subpath, the first side list (P + n, Q + n for every
/// segment of non-zero length), then the second (P - n, Q - n) in reverse. A subpath without a
/// segment of non-zero length gives none.
std::vector<Polygon> strokePolygons(std::span<const Subpath> subpaths, double widthPx);
