#include "tally/lz4_stream.h"

#if PPM_HAVE_LZ4

#include <lz4.h>
#include <lz4frame.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace {

/// liblz4's name of the error as words: "ERROR_contentChecksum_invalid" is "content checksum
/// invalid".
std::string describe(size_t result) {
  std::string_view name = LZ4F_getErrorName(result);
  if (name.starts_with("ERROR_")) name.remove_prefix(6);
  std::string words;
  for (char c : name) {
    if (c == '_') c = ' ';
    if (std::isupper(static_cast<unsigned char>(c))) words += ' ';
    words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return words;
}

class Lz4Decoder final : public LogDecoder {
 public:
  ~Lz4Decoder() override { LZ4F_freeDecompressionContext(context_); }

  DecodeStep decode(std::span<const unsigned char> input, std::span<char> output) override {
    if (context_ == nullptr) {
      LZ4F_errorCode_t made = LZ4F_createDecompressionContext(&context_, LZ4F_VERSION);
      if (LZ4F_isError(made)) {
        // A context still null after the failure means that memory ran out; any other failure
        // becomes a damaged step that consumed and produced nothing.
        if (context_ == nullptr) throw std::bad_alloc();
        return {0, 0, DecodeState::damaged, describe(made)};
      }
    }
    // Both sizes go in as the room available and come back as the bytes used, so each call sets
    // them afresh.
    size_t consumed = input.size();
    size_t produced = output.size();
    size_t result =
        LZ4F_decompress(context_, output.data(), &produced, input.data(), &consumed, nullptr);
    DecodeStep step{consumed, produced};
    if (LZ4F_isError(result)) {
      step.state = DecodeState::damaged;
      step.failure = describe(result);
    } else if (result == 0) {
      // The frame is decoded and flushed; the context is ready for the next frame.
      step.state = DecodeState::ended;
    }
    return step;
  }

 private:
  LZ4F_dctx* context_ = nullptr;
};

/// A legacy frame: its magic, then blocks, each the four-byte little-endian size of its
/// compressed bytes and those bytes, which decode on their own to at most 8 MiB of text. The
/// frame has no mark of its end: it ends at the end of the file, or where a block size is one
/// that no block can have, which is then the magic of the next member (another legacy frame,
/// an lz4 frame), as the lz4 tool reads it.
class Lz4LegacyDecoder final : public LogDecoder {
 public:
  DecodeStep decode(std::span<const unsigned char> input, std::span<char> output) override {
    DecodeStep step;
    for (;;) {
      if (textAt_ < textEnd_) {
        const size_t count = std::min(output.size() - step.produced, textEnd_ - textAt_);
        std::memcpy(output.data() + step.produced, text_.get() + textAt_, count);
        step.produced += count;
        textAt_ += count;
        if (step.produced == output.size()) return step;
        continue;
      }
      const std::span<const unsigned char> rest = input.subspan(step.consumed);
      if (blockBytes_ == 0) {
        // Between blocks: the next field is read whole, to tell a block from the next member.
        if (input.empty()) {
          step.state = DecodeState::ended;  // at the end of the file
          return step;
        }
        if (rest.size() < kFieldSize) {
          if (step.consumed == 0 && step.produced == 0) step.needs = kFieldSize;
          return step;
        }
        const uint32_t field = littleEndian32(rest.data());
        if (!magicTaken_) {
          magicTaken_ = true;  // the member was told by this magic
        } else if (field > kMostBlockBytes) {
          magicTaken_ = false;
          step.state = DecodeState::ended;
          return step;
        } else {
          blockBytes_ = field;
          if (blockBytes_ == 0) return damaged(step);
          blockTaken_ = 0;
          allocate();
        }
        step.consumed += kFieldSize;
        continue;
      }
      const size_t count = std::min(rest.size(), blockBytes_ - blockTaken_);
      std::memcpy(block_.get() + blockTaken_, rest.data(), count);
      step.consumed += count;
      blockTaken_ += count;
      if (blockTaken_ < blockBytes_) return step;
      const int decoded = LZ4_decompress_safe(
          block_.get(), text_.get(), static_cast<int>(blockBytes_), static_cast<int>(kBlockText));
      if (decoded < 0) return damaged(step);
      textAt_ = 0;
      textEnd_ = static_cast<size_t>(decoded);
      blockBytes_ = 0;
    }
  }

 private:
  static constexpr size_t kFieldSize = 4;
  static constexpr size_t kBlockText = size_t{8} << 20;
  static constexpr size_t kMostBlockBytes = LZ4_COMPRESSBOUND(kBlockText);

  /// liblz4's words for a block that does not decode, as its frame decoder gives them.
  static DecodeStep damaged(DecodeStep& step) {
    step.state = DecodeState::damaged;
    step.failure = "decompression failed";
    return step;
  }

  /// The two buffers of a block, 16 MiB together, once the log has a block.
  void allocate() {
    if (block_ != nullptr) return;
    block_ = std::make_unique_for_overwrite<char[]>(kMostBlockBytes);
    text_ = std::make_unique_for_overwrite<char[]>(kBlockText);
  }

  bool magicTaken_ = false;
  std::unique_ptr<char[]> block_;  ///< the compressed bytes of the block being read
  size_t blockBytes_ = 0;          ///< its size; 0 between blocks
  size_t blockTaken_ = 0;
  std::unique_ptr<char[]> text_;  ///< the text of the last block
  size_t textAt_ = 0;             ///< the part of it handed out
  size_t textEnd_ = 0;
};

}  // namespace

std::unique_ptr<LogDecoder> newLz4Decoder() { return std::make_unique<Lz4Decoder>(); }

std::unique_ptr<LogDecoder> newLz4LegacyDecoder() { return std::make_unique<Lz4LegacyDecoder>(); }

#else

std::unique_ptr<LogDecoder> newLz4Decoder() { return nullptr; }

std::unique_ptr<LogDecoder> newLz4LegacyDecoder() { return nullptr; }

#endif
