#pragma once
// Test support: a text compressed by zlib's deflate, in any of its wrappings, for the tests and
// fuzz targets that feed compressed logs to the reader or the whole tool. A failure of zlib
// throws.

#include <zlib.h>

#include <stdexcept>
#include <string>

// The fuzz targets measure the coverage of the tool's code, not of the test support's.
#if defined(__clang__)
#define PPM_TEST_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define PPM_TEST_NO_COVERAGE
#endif

/// The text deflated at the level, wrapped as zlib's window bits say: 15 + 16 a gzip member,
/// 15 a zlib stream, -15 raw deflate data.
PPM_TEST_NO_COVERAGE inline std::string deflateText(const std::string& text, int windowBits,
                                                    int level = 6) {
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib takes the parameters");
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib compresses the text");
  return out;
}

/// The text as one gzip member.
inline std::string gzipText(const std::string& text, int level = 6) {
  return deflateText(text, 15 + 16, level);
}
