#pragma once
// Stroke outlines: one polygon per subpath, flat ends, bevelled joins.
//
// The polygon of a subpath runs along its first side list (P + n, Q + n for every segment of
// non-zero length), then back along the second (P - n, Q - n) in reverse. The scan converter
// only sums the polygon's directed edges, so the stroker hands out exactly those edges segment
// by segment (OutlineEdges), and a stroke of a million segments needs no list of its corners.

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "chart/canvas/path_flattening.h"
#include "chart/canvas/pixel_geometry.h"

/// The offset ends of one segment: a -> b on the first side (left of travel in pixel
/// coordinates, y down), c -> d on the second. In pixels, or on the 1/64 grid.
template <class Point>
struct Sides {
  Point a, b, c, d;
  friend bool operator==(const Sides&, const Sides&) = default;
};

using SegmentSides = Sides<PixelPoint>;

/// A corner truncated to the 1/64-pixel grid.
struct GridPoint {
  int32_t x = 0, y = 0;
  friend bool operator==(const GridPoint&, const GridPoint&) = default;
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
  if (count == 0) return false;
  bool any = false;
  SegmentSides sides;
  const PixelPoint first = pointAt(0);
  PixelPoint p = first;  // each point is asked for once
  for (size_t i = 1; i < count; ++i) {
    const PixelPoint q = pointAt(i);
    if (segmentSides(p, q, halfWidth, sides)) {
      any = true;
      visit(sides);
    }
    p = q;
  }
  if (closed && segmentSides(p, first, halfWidth, sides)) {
    any = true;
    visit(sides);
  }
  return any;
}

inline bool isFinite(const PixelPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

inline bool isFinite(const SegmentSides& s) {
  return isFinite(s.a) && isFinite(s.b) && isFinite(s.c) && isFinite(s.d);
}

/// Hands every directed edge of one subpath's outline polygon to edge(from, to), in no
/// particular order, from the sides of its segments given in order.
template <class Point, class Edge>
class OutlineEdges {
 public:
  explicit OutlineEdges(Edge edge) : edge_(edge) {}

  void segment(const Sides<Point>& s) {
    if (first_) {
      a0_ = s.a;
      c0_ = s.c;
      first_ = false;
    } else {
      edge_(lastB_, s.a);  // the join on the first side
      edge_(s.c, lastD_);  // and on the second, which the polygon runs backwards
    }
    edge_(s.a, s.b);
    edge_(s.d, s.c);
    lastB_ = s.b;
    lastD_ = s.d;
  }

  /// After the last segment (there was at least one).
  void finish(bool closed) {
    if (closed) {
      // Both side lists end with their first corner again; the polygon turns from one list
      // to the other there, and closes back to its start.
      edge_(lastB_, a0_);
      edge_(a0_, c0_);
      edge_(c0_, lastD_);
      edge_(c0_, a0_);
    } else {
      edge_(lastB_, lastD_);  // the flat end
      edge_(c0_, a0_);        // the flat start
    }
  }

 private:
  Edge edge_;
  bool first_ = true;
  Point a0_{}, c0_{}, lastB_{}, lastD_{};
};

/// The outline edges of a subpath from the sides of its segments, in order.
template <class Point, class Edge>
void outlineEdges(std::span<const Sides<Point>> sides, bool closed, Edge edge) {
  if (sides.empty()) return;
  OutlineEdges<Point, Edge> outline(edge);
  for (const Sides<Point>& s : sides) outline.segment(s);
  outline.finish(closed);
}

/// The outline edges of a subpath of any length without keeping its sides: they are computed
/// twice, once to learn that every corner is finite and once to hand out the edges.
template <class PointAt, class Edge>
void streamOutlineEdges(size_t count, bool closed, double widthPx, PointAt pointAt, Edge edge) {
  bool allFinite = true;
  const bool any =
      forEachSegmentSides(count, closed, widthPx / 2, pointAt,
                          [&](const SegmentSides& s) { allFinite = allFinite && isFinite(s); });
  if (!any || !allFinite) return;
  OutlineEdges<PixelPoint, Edge> outline(edge);
  forEachSegmentSides(count, closed, widthPx / 2, pointAt,
                      [&outline](const SegmentSides& s) { outline.segment(s); });
  outline.finish(closed);
}
