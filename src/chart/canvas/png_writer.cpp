#include "chart/canvas/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "chart/canvas/deflate_stream.h"

namespace {

constexpr size_t kBytesPerPixel = kImageBytesPerPixel;  // the image's RGB, as stored
constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// A chunk in three steps: length and type, data, then the CRC over type and data.
Status writeChunk(const ByteSink& sink, const char (&type)[5], std::span<const uint8_t> data) {
  std::vector<uint8_t> head;
  putU32(head, static_cast<uint32_t>(data.size()));
  head.insert(head.end(), type, type + 4);
  uLong crc = crc32(0L, head.data() + 4, 4);
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  std::vector<uint8_t> tail;
  putU32(tail, static_cast<uint32_t>(crc));
  if (Status s = sink(head); !s) return s;
  if (!data.empty()) {
    if (Status s = sink(data); !s) return s;
  }
  return sink(tail);
}

uint8_t paethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

// The byte that a filter predicts from the bytes to the left, above and above left.
template <RowFilter kFilter>
int predict(int left, int up, int upLeft) {
  if constexpr (kFilter == RowFilter::none) return 0;
  if constexpr (kFilter == RowFilter::sub) return left;
  if constexpr (kFilter == RowFilter::up) return up;
  if constexpr (kFilter == RowFilter::average) return (left + up) / 2;
  if constexpr (kFilter == RowFilter::paeth) return paethPredictor(left, up, upLeft);
  return 0;
}

// Filters the row by one filter type into `out`; returns the score. One loop per filter type,
// and the first pixel, which has nothing to its left, on its own: the loops then have no
// branch but the predictor's.
template <RowFilter kFilter>
uint32_t applyFilter(std::span<const uint8_t> row, std::span<const uint8_t> above,
                     std::span<uint8_t> out) {
  uint32_t score = 0;
  const auto emit = [&](size_t i, int predicted) {
    const uint8_t b = static_cast<uint8_t>(row[i] - predicted);
    out[i] = b;
    score += b < 128 ? b : 256 - b;
  };
  const size_t first = std::min(row.size(), kBytesPerPixel);
  for (size_t i = 0; i < first; ++i) emit(i, predict<kFilter>(0, above[i], 0));
  for (size_t i = first; i < row.size(); ++i) {
    emit(i, predict<kFilter>(row[i - kBytesPerPixel], above[i], above[i - kBytesPerPixel]));
  }
  return score;
}

}  // namespace

RowFilter filterRow(std::span<const uint8_t> row, std::span<const uint8_t> above,
                    std::span<uint8_t> out) {
  std::vector<uint8_t> trial(row.size());
  RowFilter best = RowFilter::up;
  uint32_t bestScore = applyFilter<RowFilter::up>(row, above, out);
  const auto tryFilter = [&](RowFilter filter, uint32_t score) {
    if (score < bestScore) {
      bestScore = score;
      best = filter;
      std::copy(trial.begin(), trial.end(), out.begin());
    }
  };
  tryFilter(RowFilter::paeth, applyFilter<RowFilter::paeth>(row, above, trial));
  tryFilter(RowFilter::none, applyFilter<RowFilter::none>(row, above, trial));
  tryFilter(RowFilter::sub, applyFilter<RowFilter::sub>(row, above, trial));
  tryFilter(RowFilter::average, applyFilter<RowFilter::average>(row, above, trial));
  return best;
}

Status writePng(const Image& image, const ByteSink& sink) {
  const uint64_t width = image.width > 0 ? static_cast<uint64_t>(image.width) : 0;
  const uint64_t height = image.height > 0 ? static_cast<uint64_t>(image.height) : 0;
  if (width == 0 || height == 0) return Error{"png: the image has no pixels"};
  // Rows must fit zlib's 32-bit counts, and the pixels the image claims must be there.
  const uint64_t rowBytes = width * kBytesPerPixel;
  if (rowBytes + 1 > std::numeric_limits<uInt>::max() || width > UINT32_MAX ||
      height > UINT32_MAX || height > SIZE_MAX / kBytesPerPixel / width ||
      image.pixels.size() != width * height * kBytesPerPixel) {
    return Error{"png: image size out of range"};
  }

  if (Status s = sink(kSignature); !s) return s;
  std::vector<uint8_t> header;
  putU32(header, static_cast<uint32_t>(width));
  putU32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // depth 8, truecolour, deflate, no interlace
  if (Status s = writeChunk(sink, "IHDR", header); !s) return s;

  DeflateStream deflater(6, kIdatChunkSize, [&sink](std::span<const uint8_t> chunk) {
    return writeChunk(sink, "IDAT", chunk);
  });
  if (Status s = deflater.start(); !s) return s;

  // The image's rows are the PNG's rows as they stand; the first has zeros above it.
  // The whole image fits in memory (checked above), so a row and a row's offset fit size_t.
  const auto rowSize = static_cast<size_t>(rowBytes);
  const std::vector<uint8_t> zeros(rowSize, 0);
  std::vector<uint8_t> filtered(rowSize + 1);
  std::span<const uint8_t> above = zeros;
  for (size_t y = 0; y < height; ++y) {
    const std::span<const uint8_t> row(&image.pixels[y * rowSize], rowSize);
    filtered[0] =
        static_cast<uint8_t>(filterRow(row, above, std::span<uint8_t>(filtered).subspan(1)));
    if (Status s = deflater.write(filtered); !s) return s;
    above = row;
  }
  if (Status s = deflater.finish(); !s) return s;
  return writeChunk(sink, "IEND", {});
}
