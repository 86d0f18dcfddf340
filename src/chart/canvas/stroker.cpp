#include "chart/canvas/stroker.h"

#include <cmath>
#include <utility>

namespace {

// Appends the offset ends of every segment of non-zero length: the first side list to the
// left of travel in pixel coordinates (y down), the second to the right. Consecutive
// segments' corners are simply joined, which bevels the outer side of each join.
bool appendSides(const PixelPoint& p, const PixelPoint& q, double halfWidth,
                 std::vector<PixelPoint>& first, std::vector<PixelPoint>& second) {
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return false;
  const double nx = halfWidth * dy / length, ny = halfWidth * -dx / length;
  first.push_back({p.x + nx, p.y + ny});
  first.push_back({q.x + nx, q.y + ny});
  second.push_back({p.x - nx, p.y - ny});
  second.push_back({q.x - nx, q.y - ny});
  return true;
}

}  // namespace

std::vector<Polygon> strokePolygons(std::span<const Subpath> subpaths, double widthPx) {
  std::vector<Polygon> polygons;
  const double halfWidth = widthPx / 2;
  for (const Subpath& s : subpaths) {
    std::vector<PixelPoint> first, second;
    bool any = false;
    for (size_t i = 0; i + 1 < s.points.size(); ++i) {
      any |= appendSides(s.points[i], s.points[i + 1], halfWidth, first, second);
    }
    if (s.closed) {
      any |= appendSides(s.points.back(), s.points.front(), halfWidth, first, second);
      if (any) {
        first.push_back(first.front());
        second.push_back(second.front());
      }
    }
    if (!any) continue;
    Polygon polygon = std::move(first);
    polygon.insert(polygon.end(), second.rbegin(), second.rend());
    polygons.push_back(std::move(polygon));
  }
  return polygons;
}
