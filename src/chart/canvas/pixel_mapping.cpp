/*
 * Composes rotations by multiplying the existing matrix, on its right, by the turn's.
 */
#include "chart/canvas/pixel_mapping.h"

#include <cmath>

Rotation composeRotation(const Rotation& r, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {r.xx * c + r.xy * s, r.xx * -s + r.xy * c, r.yx * c + r.yy * s, r.yx * -s + r.yy * c};
}
