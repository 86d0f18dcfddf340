#pragma once
// Streaming zstd decompression with libzstd, frame after frame.

#include <span>

#include "tally/decode_step.h"

struct ZSTD_DCtx_s;

struct ZstdStream {
  ZstdStream();
  ~ZstdStream();
  ZstdStream(const ZstdStream&) = delete;
  ZstdStream& operator=(const ZstdStream&) = delete;

  ZSTD_DCtx_s* context = nullptr;
};

/// The largest window a frame may ask for, as a power of two: 8 MiB, which every compression
/// level up to 19 stays within. A frame that needs more is refused rather than let a log, or a
/// hostile stream, make the tool allocate up to 2 GiB.
inline constexpr int kZstdWindowLogMax = 23;

/// Decompresses from `input` into `output`; after a frame's end the stream is ready for the
/// next frame.
DecodeStep decompressZstd(ZstdStream& stream, std::span<const unsigned char> input,
                          std::span<char> output);
