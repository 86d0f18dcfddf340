#pragma once
// The one interface of the streaming decompressors of compressed logs: each format implements
// it, so that the log's input has one loop for all of them.

#include <memory>
#include <span>

#include "tally/decode_step.h"
#include "tally/log_format.h"

class LogDecoder {
 public:
  virtual ~LogDecoder() = default;

  /// Decompresses from `input` into `output`. A member, stream or frame that ends (state
  /// `ended`) is decoded and flushed whole; the bytes after it are left unconsumed and the
  /// decoder is ready for another member of its format. A failure (state `damaged`) is final.
  /// An empty input is the end of the file: a member that may end there without a mark of its
  /// end (a legacy lz4 frame between blocks) then ends.
  virtual DecodeStep decode(std::span<const unsigned char> input, std::span<char> output) = 0;
};

/// A decoder of the format, or null when this build cannot read it (or for `plain`). It may
/// decode on up to `threads` threads where its format's library can (xz).
std::unique_ptr<LogDecoder> newLogDecoder(LogFormat format, unsigned threads = 1);
