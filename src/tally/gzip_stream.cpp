#include "tally/gzip_stream.h"

// Implementation notes. A member is a header (RFC 1952: ten fixed bytes, then the optional
// extra field, name, comment and header CRC that its flags announce), raw deflate data, and an
// eight-byte trailer (the CRC-32 of the text and its length modulo 2^32, both little-endian).
// The header and trailer are read byte by byte here, so a member's header may be split across
// any reads; only the deflate data goes to the inflater, in bulk.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string>

#if PPM_GZIP_ISAL
#include <isa-l/igzip_lib.h>
#else
#include "lower_case.h"
#endif

namespace {

constexpr unsigned char kDeflate = 8;
constexpr unsigned kHeaderCrcFlag = 0x02, kExtraFlag = 0x04, kNameFlag = 0x08, kCommentFlag = 0x10,
                   kReservedFlags = 0xE0;
constexpr size_t kFixedHeaderSize = 10, kTrailerSize = 8;

/// What one call of the inflater did with the deflate data.
struct InflateStep {
  size_t consumed = 0;
  size_t produced = 0;
  bool finished = false;  ///< the last block has ended
  std::string failure{};  ///< not empty: the data is damaged
};

#if PPM_GZIP_ISAL

// ISA-L inflates several times faster than zlib. It has no texts for its failures; these are
// zlib's words for the same faults.
std::string describeIsalFailure(int status) {
  switch (status) {
    case ISAL_INVALID_BLOCK:
      return "invalid block type";
    case ISAL_INVALID_SYMBOL:
      return "invalid code";
    case ISAL_INVALID_LOOKBACK:
      return "invalid distance too far back";
    default:
      return "invalid compressed data";
  }
}

class Inflater {
 public:
  Inflater() { start(); }

  void start() {
    isal_inflate_init(&state_);
    // Raw deflate with the CRC-32 of the output kept in state_.crc; the trailer is left unread.
    state_.crc_flag = ISAL_GZIP_NO_HDR;
    failure_.clear();
  }

  InflateStep inflate(std::span<const unsigned char> input, std::span<char> output) {
    if (!failure_.empty()) return handOutBeforeFailure(output, {});
    state_.next_in = const_cast<uint8_t*>(input.data());
    state_.avail_in = length32(input.size());
    state_.next_out = reinterpret_cast<uint8_t*>(output.data());
    state_.avail_out = length32(output.size());
    int status = isal_inflate(&state_);
    InflateStep step{input.size() - state_.avail_in, output.size() - state_.avail_out};
    if (status == ISAL_DECOMP_OK || status == ISAL_END_INPUT || status == ISAL_OUT_OVERFLOW) {
      step.finished = state_.block_state == ISAL_BLOCK_FINISH;
      return step;
    }
    // An output smaller than the window is inflated through ISA-L's own buffer, which keeps at
    // a fault what it inflated before it and had not yet copied out: that text comes first, as
    // zlib gives it, so that the text before a fault is the same whatever the reads.
    failure_ = describeIsalFailure(status);
    return handOutBeforeFailure(output, step);
  }

  /// The CRC-32 of the text inflated since start(); final once the last block has ended.
  uint32_t crc() const { return state_.crc; }

 private:
  /// Copies what ISA-L's buffer still holds of the text before the fault into the rest of
  /// `output`; the fault comes with the step that empties it.
  InflateStep handOutBeforeFailure(std::span<char> output, InflateStep step) {
    const auto held =
        static_cast<size_t>(std::max(state_.tmp_out_valid - state_.tmp_out_processed, 0));
    const size_t count = std::min(held, output.size() - step.produced);
    std::memcpy(output.data() + step.produced, state_.tmp_out_buffer + state_.tmp_out_processed,
                count);
    state_.tmp_out_processed += static_cast<int32_t>(count);
    step.produced += count;
    if (count == held) step.failure = failure_;
    return step;
  }

 public:
  /// The input bytes taken past the end of the deflate data, once the last block has ended:
  /// ISA-L reads ahead up to 64 bits and, without a gzip wrapper to parse, does not give back
  /// the whole bytes among them (the trailer's). The bits left of the last byte of deflate data
  /// come first and are skipped.
  std::span<const unsigned char> readAhead() {
    int bits = state_.read_in_length;
    uint64_t buffered = bits > 0 ? state_.read_in >> (bits % 8) : 0;
    size_t count = bits > 0 ? static_cast<size_t>(bits / 8) : 0;
    for (size_t i = 0; i < count; ++i)
      readAhead_[i] = static_cast<unsigned char>(buffered >> (8 * i));
    state_.read_in = 0;
    state_.read_in_length = 0;
    return {readAhead_.data(), count};
  }

 private:
  inflate_state state_;
  std::array<unsigned char, 8> readAhead_{};
  std::string failure_;  ///< the fault, once met: reported after the text inflated before it
};

#else

class Inflater {
 public:
  Inflater() {
    // -15: raw deflate with the largest window.
    if (inflateInit2(&stream_, -15) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  void start() {
    if (inflateReset(&stream_) != Z_OK) throw std::bad_alloc();  // only on a broken state
    crc_ = crc32(0, nullptr, 0);
  }

  InflateStep inflate(std::span<const unsigned char> input, std::span<char> output) {
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = length32(input.size());
    stream_.next_out = reinterpret_cast<Bytef*>(output.data());
    stream_.avail_out = length32(output.size());
    int status = ::inflate(&stream_, Z_NO_FLUSH);
    InflateStep step{input.size() - stream_.avail_in, output.size() - stream_.avail_out};
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(output.data()), length32(step.produced));
    if (status == Z_STREAM_END) {
      step.finished = true;
    } else if (status == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      // Z_BUF_ERROR is no progress for want of input: the caller tells a cut stream by that.
      step.failure = lowerCase(stream_.msg != nullptr ? stream_.msg : zError(status));
    }
    return step;
  }

  /// zlib keeps the CRC-32 in a uLong; its value always fits 32 bits.
  uint32_t crc() const { return static_cast<uint32_t>(crc_); }

  /// zlib takes no input past the end of the deflate data.
  std::span<const unsigned char> readAhead() { return {}; }

 private:
  z_stream stream_{};
  uLong crc_ = crc32(0, nullptr, 0);
};

#endif

class GzipDecoder final : public LogDecoder {
 public:
  DecodeStep decode(std::span<const unsigned char> input, std::span<char> output) override {
    DecodeStep step;
    while (step.state == DecodeState::inside) {
      if (part_ == Part::data) {
        InflateStep inflated =
            inflater_.inflate(input.subspan(step.consumed), output.subspan(step.produced));
        step.consumed += inflated.consumed;
        step.produced += inflated.produced;
        length_ += static_cast<uint32_t>(inflated.produced);  // modulo 2^32, as the trailer
        if (!inflated.failure.empty()) return damaged(step, std::move(inflated.failure));
        if (!inflated.finished) break;  // the inflater wants more input or more room
        enter(Part::trailer, kTrailerSize);
        for (unsigned char byte : inflater_.readAhead()) takeByte(byte, step);
      } else if (step.consumed < input.size()) {
        takeByte(input[step.consumed++], step);
      } else {
        break;
      }
    }
    return step;
  }

 private:
  enum class Part { fixed, extraLength, extra, name, comment, headerCrc, data, trailer };

  void enter(Part part, size_t bytes) {
    part_ = part;
    needed_ = bytes;
    taken_ = 0;
  }

  static DecodeStep& damaged(DecodeStep& step, std::string failure) {
    step.state = DecodeState::damaged;
    step.failure = std::move(failure);
    return step;
  }

  /// One byte of the header or the trailer.
  void takeByte(unsigned char byte, DecodeStep& step) {
    if (part_ != Part::trailer && part_ != Part::headerCrc)
      headerCrc_ = crc32(headerCrc_, &byte, 1);
    if (part_ == Part::name || part_ == Part::comment) {
      if (byte == 0) afterField();
      return;
    }
    if (taken_ < field_.size()) field_[taken_] = byte;
    ++taken_;
    if (part_ == Part::extra) {
      if (taken_ == needed_) afterField();
      return;
    }
    if (taken_ < needed_) return;
    switch (part_) {
      case Part::fixed:
        if (field_[0] != 0x1F || field_[1] != 0x8B) {
          damaged(step, "incorrect header check");
        } else if (field_[2] != kDeflate) {
          damaged(step, "unknown compression method");
        } else if ((field_[3] & kReservedFlags) != 0) {
          damaged(step, "unknown header flags set");
        } else {
          flags_ = field_[3];
          afterField();
        }
        break;
      case Part::extraLength:
        enter(Part::extra, size_t{field_[0]} | size_t{field_[1]} << 8);
        if (needed_ == 0) afterField();
        break;
      case Part::headerCrc:
        if (static_cast<uLong>(field_[0] | field_[1] << 8) != (headerCrc_ & 0xFFFF))
          damaged(step, "header crc mismatch");
        else
          afterField();
        break;
      case Part::trailer:
        if (littleEndian32(field_.data()) != inflater_.crc()) {
          damaged(step, "incorrect data check");
        } else if (littleEndian32(field_.data() + 4) != length_) {
          damaged(step, "incorrect length check");
        } else {
          step.state = DecodeState::ended;
          restart();
        }
        break;
      default:
        break;
    }
  }

  /// The next part of the header that the flags announce, after the one just read.
  void afterField() {
    Part next = part_;
    for (;;) {
      next = static_cast<Part>(static_cast<int>(next) + 1);
      if (next == Part::extraLength && (flags_ & kExtraFlag) != 0) return enter(next, 2);
      if (next == Part::name && (flags_ & kNameFlag) != 0) return enter(next, 0);
      if (next == Part::comment && (flags_ & kCommentFlag) != 0) return enter(next, 0);
      if (next == Part::headerCrc && (flags_ & kHeaderCrcFlag) != 0) return enter(next, 2);
      if (next == Part::data) {
        inflater_.start();
        length_ = 0;
        return enter(next, 0);
      }
    }
  }

  void restart() {
    enter(Part::fixed, kFixedHeaderSize);
    flags_ = 0;
    headerCrc_ = crc32(0, nullptr, 0);
  }

  Inflater inflater_;
  Part part_ = Part::fixed;
  size_t needed_ = kFixedHeaderSize;  ///< bytes of the fixed-size field or the extra field
  size_t taken_ = 0;
  std::array<unsigned char, kFixedHeaderSize> field_{};
  unsigned flags_ = 0;
  uLong headerCrc_ = crc32(0, nullptr, 0);
  uint32_t length_ = 0;
};

}  // namespace

std::unique_ptr<LogDecoder> newGzipDecoder() { return std::make_unique<GzipDecoder>(); }
