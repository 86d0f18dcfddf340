#pragma once
// Stroke outlines: one polygon per subpath, flat ends, bevelled joins.
//
// The polygon of a subpath runs along its first side list (P + n, Q + n for every segment of
// non-zero length), then back along the second (P - n, Q - n) in reverse. The scan converter
// only sums the polygon's directed edges, so strokeOutlineEdges hands out exactly those edges
// segment by segment, and a stroke of a million segments needs no list of its corners.

#include <cmath>
#include <span>
#include <vector>

#include "chart/canvas/path_flattening.h"
#include "chart/canvas/pixel_geometry.h"

/// The offset ends of one segment: a -> b on the first side (left of travel in pixel
/// coordinates, y down), c -> d on the second.
struct SegmentSides {
  PixelPoint a, b, c, d;
};

/// The sides of the segment p -> q for a line of half width `halfWidth` pixels; false for a
/// segment of length zero.
inline bool segmentSides(const PixelPoint& p, const PixelPoint& q, double halfWidth,
                         SegmentSides& sides) {
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return false;
  const double nx = halfWidth * dy / length, ny = halfWidth * -dx / length;
  sides = {{p.x + nx, p.y + ny}, {q.x + nx, q.y + ny}, {p.x - nx, p.y - ny}, {q.x - nx, q.y - ny}};
  return true;
}

/// Calls visit(sides) for every segment of non-zero length of the subpath whose `count` points
/// are pointAt(0) ... pointAt(count - 1), the closing segment last when `closed`; false when
/// there is none.
template <class PointAt, class Visit>
bool forEachSegmentSides(size_t count, bool closed, double halfWidth, PointAt pointAt,
                         Visit visit) {
  bool any = false;
  SegmentSides sides;
  for (size_t i = 0; i + 1 < count; ++i) {
    if (segmentSides(pointAt(i), pointAt(i + 1), halfWidth, sides)) {
      any = true;
      visit(sides);
    }
  }
  if (closed && count > 0 && segmentSides(pointAt(count - 1), pointAt(0), halfWidth, sides)) {
    any = true;
    visit(sides);
  }
  return any;
}

/// Subpaths of up to this many points keep their segments' sides between the two passes of
/// strokeOutlineEdges instead of computing them twice.
inline constexpr size_t kKeptSidesPoints = 256;

/// Hands every directed edge of the subpath's outline polygon (as strokePolygons builds it) to
/// edge(from, to), in no particular order. A polygon with a corner that is not a finite number
/// gives no edge at all, as a filled contour with such a point adds nothing. `scratch` holds
/// the sides of a short subpath.
template <class PointAt, class Edge>
void strokeOutlineEdges(size_t count, bool closed, double widthPx, PointAt pointAt, Edge edge,
                        std::vector<SegmentSides>& scratch) {
  const double halfWidth = widthPx / 2;
  const auto finite = [](const PixelPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); };
  const bool keep = count <= kKeptSidesPoints;
  scratch.clear();
  bool allFinite = true;
  const bool any = forEachSegmentSides(count, closed, halfWidth, pointAt, [&](const SegmentSides& s) {
    allFinite = allFinite && finite(s.a) && finite(s.b) && finite(s.c) && finite(s.d);
    if (keep) scratch.push_back(s);
  });
  if (!any || !allFinite) return;
  bool first = true;
  PixelPoint a0, c0, lastB, lastD;
  const auto emit = [&](const SegmentSides& s) {
    if (first) {
      a0 = s.a;
      c0 = s.c;
      first = false;
    } else {
      edge(lastB, s.a);  // the join on the first side
      edge(s.c, lastD);  // and on the second, which the polygon runs backwards
    }
    edge(s.a, s.b);
    edge(s.d, s.c);
    lastB = s.b;
    lastD = s.d;
  };
  if (keep) {
    for (const SegmentSides& s : scratch) emit(s);
  } else {
    forEachSegmentSides(count, closed, halfWidth, pointAt, emit);
  }
  if (closed) {
    // Both side lists end with their first corner again; the polygon turns from one list to
    // the other there, and closes back to its start.
    edge(lastB, a0);
    edge(a0, c0);
    edge(c0, lastD);
    edge(c0, a0);
  } else {
    edge(lastB, lastD);  // the flat end
    edge(c0, a0);        // the flat start
  }
}

/// The outline polygons of the subpaths for a line `widthPx` pixels wide, to be filled
/// together with the non-zero rule. A subpath without a segment of non-zero length gives none.
std::vector<Polygon> strokePolygons(std::span<const Subpath> subpaths, double widthPx);
