#include "tally/gzip_stream.h"

#include <climits>
#include <new>
#include <string>

#if PPM_GZIP_ISAL
#include <isa-l/igzip_lib.h>
#else
#include <zlib.h>

#include "lower_case.h"
#endif

namespace {

/// The libraries count in 32-bit lengths; the callers' buffers are far smaller.
unsigned int length32(size_t size) { return size > UINT_MAX ? UINT_MAX : static_cast<unsigned>(size); }

}  // namespace

#if PPM_GZIP_ISAL

// ISA-L inflates several times faster than zlib. It has no texts for its failures; these are
// zlib's words for the same faults, so that a damaged log reads alike with either inflater.
struct GzipInflater {
  inflate_state state;
};

namespace {

void startMember(inflate_state& state) {
  isal_inflate_reset(&state);
  state.crc_flag = ISAL_GZIP;  // parse the gzip header, check the trailer's CRC and length
}

std::string describeIsalFailure(int status) {
  switch (status) {
    case ISAL_INVALID_BLOCK: return "invalid block type";
    case ISAL_INVALID_SYMBOL: return "invalid code";
    case ISAL_INVALID_LOOKBACK: return "invalid distance too far back";
    case ISAL_INVALID_WRAPPER: return "incorrect header check";
    case ISAL_UNSUPPORTED_METHOD: return "unknown compression method";
    case ISAL_INCORRECT_CHECKSUM: return "incorrect data check";
    case ISAL_NEED_DICT: return "need dictionary";
    default: return "invalid compressed data";
  }
}

}  // namespace

GzipStream::GzipStream() : inflater(std::make_unique<GzipInflater>()) {
  isal_inflate_init(&inflater->state);
  inflater->state.crc_flag = ISAL_GZIP;
}

GzipStream::~GzipStream() = default;

DecodeStep inflateGzip(GzipStream& stream, std::span<const unsigned char> input,
                       std::span<char> output) {
  inflate_state& state = stream.inflater->state;
  state.next_in = const_cast<uint8_t*>(input.data());
  state.avail_in = length32(input.size());
  state.next_out = reinterpret_cast<uint8_t*>(output.data());
  state.avail_out = length32(output.size());
  int status = isal_inflate(&state);
  DecodeStep step{input.size() - state.avail_in, output.size() - state.avail_out};
  if (status != ISAL_DECOMP_OK && status != ISAL_END_INPUT) {
    step.state = DecodeState::damaged;
    step.failure = describeIsalFailure(status);
  } else if (state.block_state == ISAL_BLOCK_FINISH) {
    step.state = DecodeState::ended;
    startMember(state);
  }
  return step;
}

#else

struct GzipInflater {
  z_stream stream{};
};

GzipStream::GzipStream() : inflater(std::make_unique<GzipInflater>()) {
  // 15 + 32: the largest window, with the gzip (or zlib) header detected from the data.
  if (inflateInit2(&inflater->stream, 15 + 32) != Z_OK) throw std::bad_alloc();
}

GzipStream::~GzipStream() { inflateEnd(&inflater->stream); }

DecodeStep inflateGzip(GzipStream& stream, std::span<const unsigned char> input,
                       std::span<char> output) {
  z_stream& z = stream.inflater->stream;
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = length32(input.size());
  z.next_out = reinterpret_cast<Bytef*>(output.data());
  z.avail_out = length32(output.size());
  int status = inflate(&z, Z_NO_FLUSH);
  DecodeStep step{input.size() - z.avail_in, output.size() - z.avail_out};
  if (status == Z_STREAM_END) {
    step.state = DecodeState::ended;
    inflateReset(&z);
  } else if (status == Z_MEM_ERROR) {
    throw std::bad_alloc();
  } else if (status != Z_OK && status != Z_BUF_ERROR) {
    // Z_BUF_ERROR is no progress for want of input: the caller tells a cut stream by that.
    step.state = DecodeState::damaged;
    step.failure = lowerCase(z.msg != nullptr ? z.msg : zError(status));
  }
  return step;
}

#endif
