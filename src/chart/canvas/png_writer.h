#pragma once
// PNG encoding of an opaque RGB image as 8-bit truecolour.

#include <cstdint>
#include <functional>
#include <span>

#include "chart/canvas/byte_sink.h"
#include "chart/canvas/image.h"
#include "error.h"

/// The zlib stream is cut into IDAT chunks of this many bytes (the last holds the rest).
inline constexpr size_t kIdatChunkSize = 32768;

enum class RowFilter : uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

/// Chooses a row's filter (3 bytes per pixel) and writes its filtered bytes to `out` (as long
/// as `row`): Up, Paeth, None, Sub and Average are tried in that order, each scored by the sum
/// of its bytes' magnitudes as signed values; a later one wins only with a strictly smaller
/// score. `above` is the previous row, zeros for the first.
RowFilter filterRow(std::span<const uint8_t> row, std::span<const uint8_t> above,
                    std::span<uint8_t> out);

/// Signature, IHDR, IDAT chunks of one zlib stream (level 6) and IEND.
Status writePng(const Image& image, const ByteSink& sink);
