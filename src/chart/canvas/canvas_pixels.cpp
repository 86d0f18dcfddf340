#include "chart/canvas/canvas_pixels.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// An opaque colour leaves a pixel that already holds it as it is (see blendPixel).
bool holds(const uint8_t* pixel, const uint8_t (&held)[kImageBytesPerPixel]) {
  return std::memcmp(pixel, held, kImageBytesPerPixel) == 0;
}

// Each row of the box as words against the colour's bytes repeated: 24 bytes (eight pixels) at
// a time, and the row's last 8 bytes, which start at their own place in the repeat. Kept out of
// holdsColour, whose corners mostly decide alone and then need none of this one's registers.
[[gnu::noinline]] bool rowsHold(const Image& image, const PixelBox& box,
                                const uint8_t (&held)[kImageBytesPerPixel]) {
  constexpr size_t kChunk = 24, kWord = 8;
  uint8_t pattern[kChunk + kWord];
  std::memcpy(pattern, held, 3);
  std::memcpy(pattern + 3, pattern, 3);
  std::memcpy(pattern + 6, pattern, 6);
  std::memcpy(pattern + 12, pattern, 12);
  std::memcpy(pattern + 24, pattern, 8);
  const auto word = [](const uint8_t* bytes) {
    uint64_t w = 0;
    std::memcpy(&w, bytes, kWord);
    return w;
  };
  const uint64_t words[3] = {word(pattern), word(pattern + 8), word(pattern + 16)};
  const size_t bytes =
      static_cast<size_t>(box.lastColumn - box.firstColumn + 1) * kImageBytesPerPixel;
  const size_t stride = static_cast<size_t>(image.width) * kImageBytesPerPixel;
  const uint8_t* row = &image.pixels[pixelOffset(image, box.firstRow, box.firstColumn)];
  const uint8_t* const end = row + static_cast<size_t>(box.lastRow - box.firstRow + 1) * stride;
  if (bytes < kWord) {
    for (; row != end; row += stride) {
      if (std::memcmp(row, pattern, bytes) != 0) return false;
    }
    return true;
  }
  const size_t lastWord = bytes - kWord;
  const uint64_t tail = word(pattern + lastWord % kImageBytesPerPixel);
  uint64_t differs = 0;
  if (bytes >= kChunk && bytes <= kChunk + kWord) {  // a ring's box: one chunk and the last word
    for (; row != end; row += stride) {
      differs |= (word(row) ^ words[0]) | (word(row + 8) ^ words[1]) | (word(row + 16) ^ words[2]) |
                 (word(row + lastWord) ^ tail);
    }
    return differs == 0;
  }
  for (; row != end && differs == 0; row += stride) {
    size_t i = 0;
    for (; i + kChunk <= bytes; i += kChunk) {
      differs |= (word(row + i) ^ words[0]) | (word(row + i + 8) ^ words[1]) |
                 (word(row + i + 16) ^ words[2]);
    }
    for (; i + kWord <= bytes; i += kWord) differs |= word(row + i) ^ words[i % kChunk / kWord];
    differs |= word(row + lastWord) ^ tail;
  }
  return differs == 0;
}

}  // namespace

bool holdsColour(const Image& image, const PixelBox& box, Colour colour) {
  if (colour.a != 255) return false;
  const uint8_t held[kImageBytesPerPixel] = {colour.r, colour.g, colour.b};
  // The corners first: a box that reaches beyond what the colour fills mostly does so there,
  // and on its right first, where a chart's shapes drawn from left to right have not been yet.
  for (const int column : {box.lastColumn, box.firstColumn}) {
    for (const int row : {box.firstRow, box.lastRow}) {
      if (!holds(&image.pixels[pixelOffset(image, row, column)], held)) return false;
    }
  }
  return rowsHold(image, box, held);
}

Image CanvasPixels::release() {
  held_ = {};
  return std::move(image_);
}

void CanvasPixels::replace(Image image) {
  held_ = {};
  image_ = std::move(image);
}

void CanvasPixels::forgetUnlessHeld(Colour colour) {
  if (!held_.any || (colour.a == 255 && colour == held_.colour)) return;
  held_.boxes.fill(PixelBox{});
  held_.any = false;
}

bool CanvasPixels::holdsColour(const PixelBox& box, Colour colour) {
  PixelBox& kept =
      held_.boxes[static_cast<size_t>(box.firstRow * 31 + box.firstColumn) % held_.boxes.size()];
  if (held_.any && held_.colour == colour && kept == box) return true;
  if (!::holdsColour(image_, box, colour)) return false;
  if (!held_.any || !(held_.colour == colour)) {  // boxes of another colour, or none
    held_.boxes.fill(PixelBox{});
    held_.colour = colour;
    held_.any = true;
  }
  kept = box;
  return true;
}
