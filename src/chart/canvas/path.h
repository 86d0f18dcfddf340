#pragma once

#include <vector>

/// A point in canvas points.
struct PathPoint {
  double x = 0, y = 0;
};

/// One element of a path, coordinates in points.
struct PathElement {
  enum class Kind { move, line, arc, close };
  Kind kind = Kind::move;
  double x = 0, y = 0;                      ///< move, line: the point; arc: the centre
  double radius = 0, start = 0, sweep = 0;  ///< arc only; angles in radians, counter-clockwise
};

struct Path {
  std::vector<PathElement> elements;

  void moveTo(double x, double y) { elements.push_back({PathElement::Kind::move, x, y}); }
  void lineTo(double x, double y) { elements.push_back({PathElement::Kind::line, x, y}); }
  void arc(double cx, double cy, double radius, double start, double sweep) {
    elements.push_back({PathElement::Kind::arc, cx, cy, radius, start, sweep});
  }
  void close() { elements.push_back({PathElement::Kind::close}); }
};
