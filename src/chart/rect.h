#pragma once

/// An axis-aligned rectangle in canvas points, by its lower-left and upper-right corners.
struct Rect {
  double left = 0, bottom = 0, right = 0, top = 0;
};
