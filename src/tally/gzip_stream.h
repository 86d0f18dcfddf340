#pragma once
// Streaming gzip decompression, member after member: ISA-L's inflate where the build found it,
// else zlib's (with its automatic header detection).

#include <memory>
#include <span>

#include "tally/decode_step.h"

struct GzipInflater;  // the library's state: large, and kept out of this header

struct GzipStream {
  GzipStream();
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  std::unique_ptr<GzipInflater> inflater;
};

/// Inflates from `input` into `output`. After a member's end the stream is ready for the next
/// member; input past the end is left unconsumed.
DecodeStep inflateGzip(GzipStream& stream, std::span<const unsigned char> input,
                       std::span<char> output);
