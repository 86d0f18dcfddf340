#pragma once
// Streaming bzip2 decompression with libbz2, stream after stream.

#include <memory>

#include "tally/log_decoder.h"

/// A bzip2 decoder, or null when the build has no libbz2.
std::unique_ptr<LogDecoder> newBzip2Decoder();
