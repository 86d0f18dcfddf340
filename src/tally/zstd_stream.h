#pragma once
// Streaming zstd decompression with libzstd, frame after frame.

#include <memory>

#include "tally/log_decoder.h"

/// The largest window a frame may ask for, as a power of two: 128 MiB, the zstd tool's own
/// default limit (levels up to 19 stay within 8 MiB; --ultra and --long go up to it). A frame
/// that needs more is refused, in libzstd's words, rather than let a log, or a hostile stream,
/// make the tool allocate up to 2 GiB.
inline constexpr int kZstdWindowLogMax = 27;

/// A zstd decoder, or null when the build has no libzstd.
std::unique_ptr<LogDecoder> newZstdDecoder();
