/*
 * Gathers whole polygon lists into one rasteriser for a single composite, and builds stroke
 * outlines as complete corner lists from the segment sides.
 */
#include "chart/canvas/test_canvas.h"

#include <utility>

#include "chart/canvas/stroker.h"

void fillPolygons(Rasteriser& r, Image& image, std::span<const Polygon> polygons, FillRule rule,
                  Colour colour) {
  for (const Polygon& polygon : polygons) addContour(r, polygon, true);
  compositeShape(r, image, rule, colour);
}

void fillPolygons(Image& image, std::span<const Polygon> polygons, FillRule rule, Colour colour) {
  Rasteriser r = makeRasteriser(image.width, image.height);
  fillPolygons(r, image, polygons, rule, colour);
}

std::vector<Polygon> strokePolygons(std::span<const Subpath> subpaths, double widthPx) {
  std::vector<Polygon> polygons;
  for (const Subpath& s : subpaths) {
    std::vector<PixelPoint> first, second;
    const bool any = forEachSegmentSides(
        s.points.size(), s.closed, widthPx / 2, [&s](size_t i) { return s.points[i]; },
        [&](const SegmentSides& sides) {
          first.insert(first.end(), {sides.a, sides.b});
          second.insert(second.end(), {sides.c, sides.d});
        });
    if (!any) continue;
    // Past the check above both lists hold corners, so front() is valid here.
    if (s.closed) {
      first.push_back(first.front());
      second.push_back(second.front());
    }
    Polygon polygon = std::move(first);
    // The second side runs backwards to keep the outline one loop: an open (0,0) to (10,0) at
    // width 2 gives (0,-1), (10,-1), (10,1), (0,1).
    polygon.insert(polygon.end(), second.rbegin(), second.rend());
    polygons.push_back(std::move(polygon));
  }
  return polygons;
}
