#pragma once
// The outcome of one call of a streaming decompressor over a log.

#include <climits>
#include <cstddef>
#include <string>

enum class DecodeState {
  inside,   ///< within a member or frame: more input or more room for output is wanted
  ended,    ///< a member or frame ended exactly after the bytes consumed; another may follow
  damaged,  ///< the compressed data is not valid
};

struct DecodeStep {
  size_t consumed = 0;  ///< compressed bytes taken from the input
  size_t produced = 0;  ///< decompressed bytes written to the output
  DecodeState state = DecodeState::inside;
  std::string failure{};  ///< when damaged: the decompressor's description, in lower case
  /// Inside, nothing consumed: the input must hold at least this many bytes at once (a field
  /// that tells whether the member goes on, read whole), else the data is cut where it ends.
  size_t needs = 0;
};

/// A length as the libraries that count in 32 bits take it (zlib, libbz2); the callers' buffers
/// are far smaller.
inline unsigned int length32(size_t size) {
  return size > UINT_MAX ? UINT_MAX : static_cast<unsigned>(size);
}
