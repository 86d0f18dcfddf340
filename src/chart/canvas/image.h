#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// RGBA pixels, 4 bytes each, rows from top to bottom.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  ///< width * height * 4 bytes
};

/// Where the pixel of the row and column starts in `pixels`; both lie inside the image, so
/// neither is negative.
inline size_t pixelOffset(const Image& image, int row, int column) {
  return (static_cast<size_t>(row) * static_cast<size_t>(image.width) +
          static_cast<size_t>(column)) *
         4;
}
