#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// Opaque RGB pixels, 3 bytes each, rows from top to bottom. The canvas starts white and every
/// blend onto an opaque pixel leaves it opaque, so no alpha is kept.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  ///< width * height * kImageBytesPerPixel bytes
};

inline constexpr size_t kImageBytesPerPixel = 3;

/// The pixels of the rows from firstRow to lastRow and the columns from firstColumn to
/// lastColumn.
struct PixelBox {
  int firstRow = 0, lastRow = -1, firstColumn = 0, lastColumn = -1;
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

/// Where the pixel of the row and column starts in `pixels`; both lie inside the image, so
/// neither is negative.
inline size_t pixelOffset(const Image& image, int64_t row, int64_t column) {
  return (static_cast<size_t>(row) * static_cast<size_t>(image.width) +
          static_cast<size_t>(column)) *
         kImageBytesPerPixel;
}
