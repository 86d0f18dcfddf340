#pragma once
// Test support: a text compressed in any format a log may come in, by the format's own library,
// for the tests and fuzz targets that feed compressed logs to the input. The including target
// needs zlib and the libraries and PPM_HAVE_* flags of ppm_use_log_libraries.

#include <zlib.h>
#if PPM_HAVE_ZSTD
#include <zstd.h>
#endif
#if PPM_HAVE_XZ
#include <lzma.h>
#endif
#if PPM_HAVE_BZIP2
#include <bzlib.h>
#endif
#if PPM_HAVE_LZ4
#include <lz4.h>
#include <lz4frame.h>
#endif

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tally/log_format.h"
#include "tally/test_deflate.h"

/// The level each format's own tool compresses at by default.
inline int defaultLevel(LogFormat format) {
  switch (format) {
    case LogFormat::zstd:
      return 3;
    case LogFormat::bzip2:
      return 9;
    case LogFormat::lz4:
    case LogFormat::lz4Legacy:
      return 0;
    default:
      return 6;  // gzip, xz
  }
}

namespace test_compression {

/// Throws unless the compressor did its part.
PPM_TEST_NO_COVERAGE inline void require(bool done, const char* what) {
  if (!done) throw std::runtime_error(what);
}

#if PPM_HAVE_ZSTD
PPM_TEST_NO_COVERAGE inline std::string zstdText(std::string_view text, int level) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  size_t size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), level);
  require(!ZSTD_isError(size), "libzstd compresses the text");
  out.resize(size);
  return out;
}
#endif

#if PPM_HAVE_XZ
PPM_TEST_NO_COVERAGE inline std::string xzText(std::string_view text, int level) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  size_t size = 0;
  require(
      lzma_easy_buffer_encode(static_cast<uint32_t>(level), LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<uint8_t*>(out.data()), &size, out.size()) == LZMA_OK,
      "liblzma compresses the text");
  out.resize(size);
  return out;
}

PPM_TEST_NO_COVERAGE inline std::string lzmaText(std::string_view text, int level) {
  lzma_options_lzma options;
  require(!lzma_lzma_preset(&options, static_cast<uint32_t>(level)), "an lzma preset");
  lzma_stream stream = LZMA_STREAM_INIT;
  require(lzma_alone_encoder(&stream, &options) == LZMA_OK, "liblzma's .lzma encoder");
  std::string out(text.size() + text.size() / 2 + 1024, '\0');
  stream.next_in = reinterpret_cast<const uint8_t*>(text.data());
  stream.avail_in = text.size();
  stream.next_out = reinterpret_cast<uint8_t*>(out.data());
  stream.avail_out = out.size();
  lzma_ret result = lzma_code(&stream, LZMA_FINISH);
  out.resize(out.size() - stream.avail_out);
  lzma_end(&stream);
  require(result == LZMA_STREAM_END, "liblzma compresses the text as .lzma");
  return out;
}
#endif

#if PPM_HAVE_BZIP2
PPM_TEST_NO_COVERAGE inline std::string bzip2Text(std::string_view text, int level) {
  std::string out(text.size() + text.size() / 100 + 600, '\0');
  auto size = static_cast<unsigned>(out.size());
  require(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                                   static_cast<unsigned>(text.size()), level, 0, 0) == BZ_OK,
          "libbz2 compresses the text");
  out.resize(size);
  return out;
}
#endif

#if PPM_HAVE_LZ4
PPM_TEST_NO_COVERAGE inline std::string lz4Text(std::string_view text, int level) {
  LZ4F_preferences_t preferences{};
  preferences.frameInfo.contentChecksumFlag = LZ4F_contentChecksumEnabled;
  preferences.compressionLevel = level;
  std::string out(LZ4F_compressFrameBound(text.size(), &preferences), '\0');
  size_t size = LZ4F_compressFrame(out.data(), out.size(), text.data(), text.size(), &preferences);
  require(!LZ4F_isError(size), "liblz4 compresses the text");
  out.resize(size);
  return out;
}

/// The magic, then each 8 MiB of the text as a block: its size, then its bytes.
PPM_TEST_NO_COVERAGE inline std::string lz4LegacyText(std::string_view text) {
  constexpr size_t kBlockText = size_t{8} << 20;
  std::string out("\x02\x21\x4c\x18", 4);
  for (size_t at = 0; at < text.size(); at += kBlockText) {
    const std::string_view piece = text.substr(at, kBlockText);
    std::string block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(piece.size()))), '\0');
    const int size = LZ4_compress_default(
        piece.data(), block.data(), static_cast<int>(piece.size()), static_cast<int>(block.size()));
    require(size > 0, "liblz4 compresses a block");
    for (int shift = 0; shift < 32; shift += 8)
      out += static_cast<char>(static_cast<uint32_t>(size) >> shift & 0xFF);
    out.append(block, 0, static_cast<size_t>(size));
  }
  return out;
}
#endif

}  // namespace test_compression

/// The text compressed in the format at the level, counted as the format's library counts
/// levels (gzip 0 to 9, zstd 1 to 19, xz presets 0 to 9, bzip2 block sizes 1 to 9, lz4 0 to
/// 12); empty when this build lacks the library. A compressor that fails throws.
PPM_TEST_NO_COVERAGE inline std::string compressText(LogFormat format, std::string_view text,
                                                     int level) {
  switch (format) {
    case LogFormat::gzip:
      return gzipText(std::string(text), level);
#if PPM_HAVE_ZSTD
    case LogFormat::zstd:
      return test_compression::zstdText(text, level);
#endif
#if PPM_HAVE_XZ
    case LogFormat::xz:
      return test_compression::xzText(text, level);
    case LogFormat::lzma:
      return test_compression::lzmaText(text, level);
#endif
#if PPM_HAVE_BZIP2
    case LogFormat::bzip2:
      return test_compression::bzip2Text(text, level);
#endif
#if PPM_HAVE_LZ4
    case LogFormat::lz4:
      return test_compression::lz4Text(text, level);
    case LogFormat::lz4Legacy:
      return test_compression::lz4LegacyText(text);
#endif
    default:
      return {};
  }
}

/// The text compressed in the format at its tool's default level.
PPM_TEST_NO_COVERAGE inline std::string compressText(LogFormat format, std::string_view text) {
  return compressText(format, text, defaultLevel(format));
}
