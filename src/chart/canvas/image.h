#pragma once

#include <cstdint>
#include <vector>

/// RGBA pixels, 4 bytes each, rows from top to bottom.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  ///< width * height * 4 bytes
};
