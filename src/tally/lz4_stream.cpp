/*
 * Wraps a liblz4 decompression context as a LogDecoder that is fed input and output spans piece by
 * piece. The context lives from the first decode call to the destructor and carries the frame's
 * state between calls. liblz4 failures come back as a damaged step with readable words, except a
 * failed allocation, which throws.
 */
#include "tally/lz4_stream.h"

#if PPM_HAVE_LZ4

#include <lz4frame.h>

#include <cctype>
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

}  // namespace

std::unique_ptr<LogDecoder> newLz4Decoder() { return std::make_unique<Lz4Decoder>(); }

#else

std::unique_ptr<LogDecoder> newLz4Decoder() { return nullptr; }

#endif
