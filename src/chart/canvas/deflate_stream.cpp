/*
 * Compresses any number of writes into one zlib stream through a single piece buffer, which goes
 * to the sink when full, or partly filled when the stream ends. start() has to succeed before
 * write() or finish(), which share one loop. The room left in the piece stays in `stream_` between
 * calls, so several writes can fill one piece.
 */
#include "chart/canvas/deflate_stream.h"

#include <string>
#include <utility>

namespace {

Error zlibError(const char* step, int code, const z_stream& stream) {
  return Error{std::string("zlib ") + step + " failed (" + std::to_string(code) +
               (stream.msg ? std::string(": ") + stream.msg : std::string()) + ")"};
}

}  // namespace

DeflateStream::DeflateStream(int level, size_t pieceSize, ByteSink out)
    : level_(level), piece_(pieceSize), out_(std::move(out)) {}

DeflateStream::~DeflateStream() {
  if (open_) deflateEnd(&stream_);
}

Status DeflateStream::start() {
  const int init = deflateInit(&stream_, level_);
  if (init != Z_OK) return zlibError("deflateInit", init, stream_);
  open_ = true;
  stream_.avail_out = static_cast<uInt>(piece_.size());
  return success();
}

Status DeflateStream::write(std::span<const uint8_t> input) { return deflateAll(input, false); }

Status DeflateStream::finish() { return deflateAll({}, true); }

// Each call takes all of `input`: zlib's counts are 32 bits, so a larger input goes in parts.
Status DeflateStream::deflateAll(std::span<const uint8_t> input, bool finish) {
  const size_t pieceSize = piece_.size();
  for (;;) {
    const size_t part = std::min<size_t>(input.size(), size_t{1} << 30);
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = static_cast<uInt>(part);
    const bool last = part == input.size();
    for (;;) {
      // The write position follows from the room left: with 100-byte pieces and 30 bytes free,
      // output resumes at byte 70.
      stream_.next_out = piece_.data() + (pieceSize - stream_.avail_out);
      const int code = deflate(&stream_, finish && last ? Z_FINISH : Z_NO_FLUSH);
      if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
        return zlibError("deflate", code, stream_);
      }
      // A full piece may leave output pending inside zlib, so the loop calls deflate again even
      // when the input is used up.
      if (stream_.avail_out == 0) {
        if (Status s = out_(piece_); !s) return s;
        stream_.avail_out = static_cast<uInt>(pieceSize);
        if (code == Z_STREAM_END) return success();
        continue;
      }
      if (code == Z_STREAM_END) {
        const size_t used = pieceSize - stream_.avail_out;
        return out_(std::span<const uint8_t>(piece_.data(), used));
      }
      if (!(finish && last) && stream_.avail_in == 0) break;
      // Z_BUF_ERROR after a just-emptied piece is harmless and leaves by the break above; here it
      // means no progress despite free room.
      if (code == Z_BUF_ERROR) return zlibError("deflate", code, stream_);
    }
    if (last) return success();
    input = input.subspan(part);
  }
}
