#pragma once
// Streaming lz4 decompression with liblz4: frames with its frame API, frame after frame, and
// legacy frames (`lz4 -l`) with its block API.

#include <memory>

#include "tally/log_decoder.h"

/// An lz4 decoder, or null when the build has no liblz4.
std::unique_ptr<LogDecoder> newLz4Decoder();

/// A decoder of lz4's legacy frames (magic 02 21 4c 18), or null when the build has no liblz4.
/// It holds a block's compressed bytes and its text, up to 16 MiB.
std::unique_ptr<LogDecoder> newLz4LegacyDecoder();
