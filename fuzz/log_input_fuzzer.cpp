// The log's input layer over hostile compressed data: gzip and zstd streams made here from the
// fuzzer's text and then cut anywhere, arbitrary bytes after a valid gzip header or the zstd
// magic, and streams that expand a thousandfold, read through the line reader in reads of
// every size.
//
// Input layout: byte 0 picks the case (bits 0-1: 0 a gzip'd text, 1 bytes after a gzip
// header, 2 a zstd'd text, 3 bytes after the zstd magic; bit 2: the text repeated a thousand
// times; bit 3: cut the stream); bytes 1-2 give the cut (a fraction of the stream's length,
// in 65536ths); byte 3 the size of each read of the file (0: as much as is asked). The rest is
// the text or the bytes.
//
// Whole streams must give exactly the text's complete lines; cut ones a prefix of them and
// then the read failure; arbitrary bytes anything that is lines of one line feed each, then the
// end or a one-line failure. Output reaches the reader's buffer a few kilobytes at a time, so
// the thousandfold cases also check that memory does not grow with the expansion (the fuzzer's
// memory limit would catch it).

#include <zlib.h>
#if PPM_HAVE_ZSTD
#include <zstd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "tally/log_input.h"
#include "tally/log_reader.h"

namespace {

#define PPM_NO_COVERAGE __attribute__((no_sanitize("coverage")))

PPM_NO_COVERAGE std::string gzip(std::string_view text, int level) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  check(deflate(&stream, Z_FINISH) == Z_STREAM_END, "zlib compresses the text");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

#if PPM_HAVE_ZSTD
PPM_NO_COVERAGE std::string zstd(std::string_view text, int level) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  size_t size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), level);
  check(!ZSTD_isError(size), "libzstd compresses the text");
  out.resize(size);
  return out;
}
#endif

struct ChunkedFile {
  std::string_view bytes;
  size_t chunk = 0;
  size_t at = 0;

  ReadOutcome operator()(char* into, size_t capacity) {
    check(capacity > 0 && capacity <= LogReader::kBufferSize, "reads fit the buffer");
    size_t count = std::min({capacity, chunk == 0 ? capacity : chunk, bytes.size() - at});
    std::memcpy(into, bytes.data() + at, count);
    at += count;
    return {count, 0};
  }
};

std::string_view completeLines(std::string_view text) {
  size_t lastLineFeed = text.rfind('\n');
  return lastLineFeed == std::string_view::npos ? "" : text.substr(0, lastLineFeed + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int kind = data[0] & 3;
  const bool repeated = data[0] & 4;
  const bool cut = data[0] & 8;
  const size_t cutAt = static_cast<size_t>(data[1]) << 8 | data[2];
  const size_t chunk = data[3];
  std::string_view rest(reinterpret_cast<const char*>(data + 4), size - 4);

  std::string text;
  if (repeated) {
    rest = rest.substr(0, 256);
    text.reserve(rest.size() * 1000);
    for (int i = 0; i < 1000; ++i) text += rest;
  } else {
    text = rest;
  }
  const bool arbitrary = kind == 1 || kind == 3;
  std::string stream;
  switch (kind) {
    case 0: stream = gzip(text, repeated ? 9 : 1 + static_cast<int>(cutAt % 9)); break;
    case 1: stream = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + text; break;
#if PPM_HAVE_ZSTD
    case 2: stream = zstd(text, repeated ? 19 : 1 + static_cast<int>(cutAt % 5)); break;
    case 3: stream = std::string("\x28\xb5\x2f\xfd", 4) + text; break;
#else
    default: return 0;
#endif
  }
  const size_t magicSize = kind < 2 ? 2 : 4;
  if (cut) stream.resize(std::max(magicSize, stream.size() * cutAt / 65536));
  const bool whole = !arbitrary && !cut;

  ChunkedFile file{stream, chunk};
  LogInput input(std::ref(file));
  LogReader reader(logTextSource(input));
  std::string delivered;
  for (;;) {
    LogLine line = readLogLine(reader);
    if (line.kind == LogLineKind::line) {
      check(!line.text.empty() && line.text.find('\n') == line.text.size() - 1,
            "a line holds one line feed, at its end");
      delivered += line.text;
      continue;
    }
    if (line.kind == LogLineKind::readFailure) {
      std::string failure = describeReadFailure(input, line.error);
      check(!failure.empty() && failure.find('\n') == std::string::npos, "a one-line failure");
      check(!whole, "a whole stream reads without failure");
      if (!arbitrary) check(failure == "unexpected end of compressed data", "a cut is a cut");
    } else {
      check(!cut || arbitrary || stream.size() < magicSize, "a cut stream does not just end");
    }
    check(readLogLine(reader).kind == line.kind, "the end is reported again");
    break;
  }
  if (whole) check(delivered == completeLines(text), "the whole text's lines");
  if (!arbitrary) check(std::string_view(text).starts_with(delivered), "a prefix of the text");
  return 0;
}
