#pragma once
// Streaming xz decompression with liblzma, stream after stream; and the .lzma format of the
// old LZMA Utils (`xz --format=lzma`), with liblzma's decoder of it.

#include <cstdint>
#include <memory>

#include "tally/log_decoder.h"

/// The most memory a stream's decoder may take: 128 MiB, as for zstd's window. The xz tool
/// sets no limit of its own; every preset it writes (-9 and -9e: a 64 MiB dictionary, 65 MiB
/// to decode) stays within this one, while a hostile stream could otherwise ask for 1.5 GiB.
/// A stream that needs more is refused ("memory usage limit reached").
inline constexpr uint64_t kXzMemoryLimit = uint64_t{128} << 20;

/// An xz decoder, or null when the build has no liblzma. With `threads` above 1, liblzma's
/// threaded decoder: the blocks of a stream whose block headers give their sizes (xz -T
/// writes such streams) are decoded on up to that many threads of its own, within the same
/// limit of memory, fewer threads when they would pass it; a stream of one block, or one
/// without the sizes, is decoded on one.
std::unique_ptr<LogDecoder> newXzDecoder(unsigned threads = 1);

/// An .lzma decoder, or null when the build has no liblzma: one stream, its memory within the
/// same limit as an xz stream's.
std::unique_ptr<LogDecoder> newLzmaDecoder();
