#pragma once
// Test support: a text compressed by zlib's deflate, in any of its wrappings, for the tests
// that feed compressed logs to the reader or the whole tool.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

/// The text deflated at the level, wrapped as zlib's window bits say: 15 + 16 a gzip member,
/// 15 a zlib stream, -15 raw deflate data.
inline std::string deflateText(const std::string& text, int windowBits, int level = 6) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

/// The text as one gzip member.
inline std::string gzipText(const std::string& text, int level = 6) {
  return deflateText(text, 15 + 16, level);
}
