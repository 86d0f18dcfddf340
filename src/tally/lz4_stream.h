#pragma once
// Streaming lz4 decompression with liblz4's frame API, frame after frame.

#include <memory>

#include "tally/log_decoder.h"

/// An lz4 decoder, or null when the build has no liblz4.
std::unique_ptr<LogDecoder> newLz4Decoder();
