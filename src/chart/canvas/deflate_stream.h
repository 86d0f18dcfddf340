#pragma once
// One zlib stream, its output handed on in pieces of a fixed size.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "chart/canvas/byte_sink.h"
#include "error.h"

class DeflateStream {
 public:
  /// Every piece handed to `out` holds `pieceSize` bytes but the last, which holds the rest;
  /// `level` is zlib's, 1 (fastest) to 9 (smallest).
  DeflateStream(int level, size_t pieceSize, ByteSink out);
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  ~DeflateStream();

  /// "zlib deflateInit failed (...)" when zlib cannot start (out of memory).
  Status start();
  /// Compresses all of the input; a failure of `out` is the result, and so is zlib's.
  Status write(std::span<const uint8_t> input);
  /// Ends the stream (the Adler-32 trailer) and hands on the last piece.
  Status finish();

 private:
  Status deflateAll(std::span<const uint8_t> input, bool finish);

  int level_;
  z_stream stream_{};  // zlib keeps pointers to it: the stream never moves
  bool open_ = false;
  std::vector<uint8_t> piece_;
  ByteSink out_;
};
