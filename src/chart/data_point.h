#pragma once

/// One point of a series in data units: X a window, Y its count.
struct DataPoint {
  double x = 0;
  double y = 0;
};
