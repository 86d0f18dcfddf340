// The log's input layer over hostile compressed data: gzip, zstd, xz, .lzma, bzip2, lz4 and
// legacy lz4 streams made here from the fuzzer's text and then cut anywhere, arbitrary bytes
// after a valid gzip header or after one of the other magics (or an .lzma header), and streams
// that expand a thousandfold, read through the line reader in reads of every size.
//
// Input layout: byte 0 picks the case (bits 0-2: 0 a gzip'd text, 1 zstd, 2 xz, 3 bzip2, 4 lz4,
// 5 bytes after a gzip header, 6 bytes after the zstd magic, 7 bytes after the xz, bzip2, lz4 or
// legacy lz4 magic or an .lzma header (picked by the cut value); bit 3: the text repeated a
// thousand times; bit 4: cut the stream; bit 5 with cases 0 and 1: .lzma and legacy lz4 in
// their place); bytes 1-2 give the cut (a fraction of the stream's length, in 65536ths); byte 3
// the size of each read of the file (0: as much as is asked). The rest is the text or the
// bytes. A legacy frame has no mark of its end: it is cut only inside its (one) block.
//
// Whole streams must give exactly the text's complete lines; cut ones a prefix of them and
// then the read failure; arbitrary bytes anything, then the end or a one-line failure. Lines
// are compared with the text as they come and nothing of them is kept; arbitrary bytes, which
// may expand twenty-thousandfold (354 MB of empty lines from 12 KB of zstd RLE blocks), are read
// straight from the input, without the line reader's per-line work, so that they run to their
// end well within the fuzzer's timeout. Output reaches the reader's buffer a few kilobytes at a
// time, so the thousandfold cases also check that memory does not grow with the expansion (the
// fuzzer's memory limit would catch it). Formats the build cannot read must be refused as such.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "tally/log_input.h"
#include "tally/log_reader.h"
#include "tally/test_compression.h"

namespace {

/// The text in the format, at a level from `choice` (the best with `best`); empty when the
/// build lacks the library.
PPM_TEST_NO_COVERAGE std::string compress(LogFormat format, std::string_view text, unsigned choice,
                                          bool best) {
  const auto pick = [&](int lowest, int count, int bestLevel) {
    return best ? bestLevel : lowest + static_cast<int>(choice % static_cast<unsigned>(count));
  };
  switch (format) {
    case LogFormat::gzip:
      return compressText(format, text, pick(1, 9, 9));
    case LogFormat::zstd:
      return compressText(format, text, pick(1, 5, 19));
    case LogFormat::xz:
      return compressText(format, text, pick(0, 3, 6));
    case LogFormat::bzip2:
      return compressText(format, text, 1);
    case LogFormat::lz4:
      return compressText(format, text, pick(0, 1, 9));
    case LogFormat::lzma:
      return compressText(format, text, pick(0, 3, 6));
    case LogFormat::lz4Legacy:
      return compressText(format, text, 0);
    case LogFormat::plain:
      break;
  }
  return {};
}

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

size_t completeLength(std::string_view text) {
  size_t lastLineFeed = text.rfind('\n');
  return lastLineFeed == std::string_view::npos ? 0 : lastLineFeed + 1;
}

constexpr LogFormat kTextFormats[] = {LogFormat::gzip, LogFormat::zstd, LogFormat::xz,
                                      LogFormat::bzip2, LogFormat::lz4};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int kind = data[0] & 7;
  const bool repeated = data[0] & 8;
  const bool cut = data[0] & 16;
  const bool older = (data[0] & 32) != 0 && kind <= 1;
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
  const bool arbitrary = kind >= 5;
  LogFormat format = LogFormat::gzip;
  std::string stream;
  size_t magicSize = 2;
  if (!arbitrary) {
    format = older ? (kind == 0 ? LogFormat::lzma : LogFormat::lz4Legacy) : kTextFormats[kind];
    stream = compress(format, text, static_cast<unsigned>(cutAt), repeated);
    // What a cut must keep to be a cut stream: an .lzma header; a legacy magic and a byte of
    // its block's size.
    const size_t kept = format == LogFormat::lzma        ? kLzmaHeaderSize
                        : format == LogFormat::lz4Legacy ? 5
                                                         : 6;
    // (An empty legacy frame is its magic alone: its cut gets a byte of a size, a zero.)
    magicSize = format == LogFormat::lz4Legacy ? kept : std::min(stream.size(), kept);
  } else if (kind == 5) {
    stream = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + text;
  } else if (kind == 6) {
    format = LogFormat::zstd;
    stream = std::string("\x28\xb5\x2f\xfd", 4) + text;
    magicSize = 4;
  } else {
    static const std::string kMagics[] = {
        std::string("\xfd"
                    "7zXZ\0",
                    6),
        "BZh", std::string("\x04\x22\x4d\x18", 4), std::string("\x02\x21\x4c\x18", 4),
        std::string("\x5d\0\0\x80\0\xff\xff\xff\xff\xff\xff\xff\xff", kLzmaHeaderSize)};
    constexpr LogFormat kFormats[] = {LogFormat::xz, LogFormat::bzip2, LogFormat::lz4,
                                      LogFormat::lz4Legacy, LogFormat::lzma};
    constexpr size_t kCount = std::size(kFormats);
    format = kFormats[cutAt % kCount];
    stream = kMagics[cutAt % kCount] + text;
    magicSize = kMagics[cutAt % kCount].size();
  }
  const bool readable = newLogDecoder(format) != nullptr;
  if (!readable && !arbitrary) return 0;  // nothing to compress with
  if (cut) stream.resize(std::max(magicSize, stream.size() * cutAt / 65536));
  const bool whole = !arbitrary && !cut;

  ChunkedFile file{stream, chunk};
  LogInput input(std::ref(file));
  if (arbitrary) {
    // Arbitrary bytes may expand without bound (RLE blocks of line feeds twenty-thousandfold):
    // their text is read straight from the input, in reads of the sizes the line reader asks
    // for, and only its end is checked, so that the run ends well within the fuzzer's timeout.
    static char buffer[LogReader::kBufferSize];
    constexpr size_t kCapacities[] = {LogReader::kBufferSize, 1, LogReader::kBufferSize, 13};
    ReadOutcome read;
    for (size_t call = 0; (read = input.read(buffer, kCapacities[call % 4])).count != 0; ++call)
      check(read.count <= kCapacities[call % 4], "a read fits the room offered");
    if (read.error != 0) {
      std::string failure = describeReadFailure(input, read.error);
      check(!failure.empty() && failure.find('\n') == std::string::npos, "a one-line failure");
      if (!readable)
        check(failure.ends_with("-compressed data, which this build cannot read"),
              "a format the build lacks is refused as such");
    }
    ReadOutcome again = input.read(buffer, sizeof buffer);
    check(again.count == 0 && again.error == read.error, "the end is reported again");
    return 0;
  }

  LogReader reader(logTextSource(input));
  size_t delivered = 0;  // the bytes of `text` that the lines delivered so far matched
  size_t pieces = 0;     // and those of the pieces of a long line after them
  for (;;) {
    LogLine line = readLogLine(reader);
    if (line.kind == LogLineKind::piece) {
      check(line.text.size() >= LogReader::kBufferSize && line.text.find('\n') == std::string::npos,
            "a piece is a buffer without a line feed");
      check(text.compare(delivered + pieces, line.text.size(), line.text) == 0,
            "the text's next piece");
      pieces += line.text.size();
      continue;
    }
    if (line.kind == LogLineKind::line || line.kind == LogLineKind::lastPiece) {
      check(!line.text.empty() && line.text.find('\n') == line.text.size() - 1,
            "a line holds one line feed, at its end");
      check((line.kind == LogLineKind::lastPiece) == (pieces != 0), "pieces end in a last piece");
      check(text.compare(delivered + pieces, line.text.size(), line.text) == 0,
            "the text's next line");
      delivered += pieces + line.text.size();
      pieces = 0;
      continue;
    }
    if (line.kind == LogLineKind::readFailure) {
      std::string failure = describeReadFailure(input, line.error);
      check(!failure.empty() && failure.find('\n') == std::string::npos, "a one-line failure");
      check(!whole, "a whole stream reads without failure");
      check(failure == "unexpected end of compressed data", "a cut is a cut");
    } else {
      check(!cut || stream.size() < magicSize, "a cut stream does not just end");
    }
    check(readLogLine(reader).kind == line.kind, "the end is reported again");
    break;
  }
  if (whole) check(delivered == completeLength(text), "the whole text's lines");
  return 0;
}
