#pragma once
// Streaming gzip decompression, member after member. The member's header and trailer are read
// here, the same in every build; the deflate data between them is inflated with ISA-L where the
// build found it, else with zlib. Faults are told in zlib's words, whichever inflater is used.

#include <memory>

#include "tally/log_decoder.h"

std::unique_ptr<LogDecoder> newGzipDecoder();
