/*
 * Splits a polyline into runs of finite points, then passes the pieces through the four edges one
 * after another, each pass reading what the previous one left. Inside tests are widened by the
 * tolerance, while crossing points are computed for the edge itself. Pieces keep their order along
 * the line.
 */
#include "chart/polyline_clip.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

enum class Edge { right, left, bottom, top };

struct ClipEdge {
  Edge edge;
  double e;  ///< the edge's coordinate across it

  /// A NaN coordinate is outside every edge.
  bool inside(const CanvasPoint& p) const {
    switch (edge) {
      case Edge::right:
        return p.x <= e + kInsideTolerance;
      case Edge::left:
        return p.x >= e - kInsideTolerance;
      case Edge::bottom:
        return p.y >= e - kInsideTolerance;
      case Edge::top:
        return p.y <= e + kInsideTolerance;
    }
    return false;
  }

  /// Where the segment from current to next meets the edge's line.
  CanvasPoint crossing(const CanvasPoint& current, const CanvasPoint& next) const {
    const bool vertical = edge == Edge::right || edge == Edge::left;
    const double c = vertical ? current.x : current.y;
    const double n = vertical ? next.x : next.y;
    // The callers pass one end inside and one outside, so c and n differ and the divisor is not
    // zero. With a right edge at 10, (8, 0) to (12, 4) gives t = 0.5 and the point (10, 2).
    const double t = (e - c) / (n - c);
    return {current.x + t * (next.x - current.x), current.y + t * (next.y - current.y)};
  }
};

void clipPiece(const Polyline& piece, const ClipEdge& edge, std::vector<Polyline>& out) {
  Polyline building;
  // The piece may be empty, for which size() - 1 would wrap round.
  for (size_t i = 0; i + 1 < piece.size(); ++i) {
    const CanvasPoint& current = piece[i];
    const CanvasPoint& next = piece[i + 1];
    const bool currentInside = edge.inside(current);
    const bool nextInside = edge.inside(next);
    if (currentInside) {
      building.push_back(current);
      if (!nextInside) {
        building.push_back(edge.crossing(current, next));
        out.push_back(std::move(building));
        // A moved-from vector's contents are unspecified, so it is emptied before the next part
        // starts.
        building.clear();
      }
    } else if (nextInside) {
      building.push_back(edge.crossing(current, next));
    }
    // Each turn adds only its segment's start, so the piece's last point is added here.
    if (nextInside && i + 2 == piece.size()) building.push_back(next);
  }
  if (building.size() >= 2) out.push_back(std::move(building));
}

}  // namespace

std::vector<Polyline> clipPolyline(const Polyline& polyline, const Rect& area) {
  const ClipEdge edges[] = {{Edge::right, area.right},
                            {Edge::left, area.left},
                            {Edge::bottom, area.bottom},
                            {Edge::top, area.top}};
  std::vector<Polyline> pieces;
  Polyline run;
  for (const CanvasPoint& p : polyline) {
    if (std::isfinite(p.x) && std::isfinite(p.y)) {
      run.push_back(p);
    } else {
      pieces.push_back(std::move(run));
      run.clear();
    }
  }
  pieces.push_back(std::move(run));
  for (const ClipEdge& edge : edges) {
    std::vector<Polyline> clipped;
    for (const Polyline& piece : pieces) clipPiece(piece, edge, clipped);
    pieces = std::move(clipped);
  }
  return pieces;
}
