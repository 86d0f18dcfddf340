#pragma once
// From canvas points (origin bottom left, y up) to pixel coordinates (origin top left, y down).

#include "chart/canvas/pixel_geometry.h"

/// A rotation composed in canvas points: (x, y) lands at (xx*x + xy*y, yx*x + yy*y).
struct Rotation {
  double xx = 1, xy = 0, yx = 0, yy = 1;
};

inline bool isIdentity(const Rotation& r) {
  return r.xx == 1 && r.xy == 0 && r.yx == 0 && r.yy == 1;
}

/// The rotation `r` followed by a turn of `angle` radians counter-clockwise: a point given
/// afterwards lands where its turned point landed before.
Rotation composeRotation(const Rotation& r, double angle);

struct PixelMapping {
  Rotation rotation;
  int heightPx = 0;
};

/// A length in points as pixels at 96 dpi, divided first.
inline double toPixels(double length) { return length / 72 * 96; }

inline PixelPoint mapPoint(const PixelMapping& m, double x, double y) {
  const Rotation& r = m.rotation;
  const double rx = r.xx * x + r.xy * y, ry = r.yx * x + r.yy * y;
  return {toPixels(rx), m.heightPx - toPixels(ry)};
}
