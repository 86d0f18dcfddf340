#pragma once

/// How far a mark drawn at a data position reaches. The position is relative to the axis
/// ranges (0 the minimum, 1 the maximum); the offsets are in points from that position.
struct MarkerBox {
  double x = 0, y = 0;
  double left = 0, bottom = 0, right = 0, top = 0;
};
