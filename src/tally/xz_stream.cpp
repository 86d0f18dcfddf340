#include "tally/xz_stream.h"

#if PPM_HAVE_XZ

#include <lzma.h>

#include <new>
#include <string>

namespace {

/// liblzma has no texts of its own; these are the xz tool's, in lower case.
std::string describe(lzma_ret result) {
  switch (result) {
    case LZMA_MEMLIMIT_ERROR:
      return "memory usage limit reached";
    case LZMA_FORMAT_ERROR:
      return "file format not recognized";
    case LZMA_OPTIONS_ERROR:
      return "unsupported options";
    case LZMA_DATA_ERROR:
      return "compressed data is corrupt";
    case LZMA_BUF_ERROR:
      return "unexpected end of input";
    case LZMA_UNSUPPORTED_CHECK:
      return "unsupported type of integrity check";
    default:
      return "internal error (bug)";
  }
}

/// The container that liblzma decodes: .xz streams, or the .lzma format.
enum class Container { xz, lzma };

class XzDecoder final : public LogDecoder {
 public:
  XzDecoder(Container container, unsigned threads) : container_(container), threads_(threads) {}
  ~XzDecoder() override { lzma_end(&stream_); }

  DecodeStep decode(std::span<const unsigned char> input, std::span<char> output) override {
    if (!started_) {
      // One stream at a time: what follows it (padding, another member) is the input's to tell.
      lzma_ret begun = start();
      if (begun == LZMA_MEM_ERROR) throw std::bad_alloc();
      if (begun != LZMA_OK) return {0, 0, DecodeState::damaged, describe(begun)};
      started_ = true;
    }
    stream_.next_in = input.data();
    stream_.avail_in = input.size();
    stream_.next_out = reinterpret_cast<uint8_t*>(output.data());
    stream_.avail_out = output.size();
    // Input comes to an end only at the end of the file: LZMA_FINISH then has the threaded
    // decoder hand out what it decoded of a cut block before its failure, as the other does.
    lzma_ret result = lzma_code(&stream_, input.empty() && threads_ > 1 ? LZMA_FINISH : LZMA_RUN);
    DecodeStep step{input.size() - stream_.avail_in, output.size() - stream_.avail_out};
    if (result == LZMA_STREAM_END) {
      step.state = DecodeState::ended;
      started_ = false;  // the next stream starts afresh; lzma_stream_decoder reuses the memory
    } else if (result == LZMA_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (result != LZMA_OK && result != LZMA_BUF_ERROR) {
      // LZMA_BUF_ERROR is no progress for want of input: the caller tells a cut stream by that.
      step.state = DecodeState::damaged;
      step.failure = describe(result);
    }
    return step;
  }

 private:
  /// The decoder of the next stream. The threaded one keeps the same limit: a stream that one
  /// thread could not decode within it is refused, and its threads together stay within it.
  /// It reports damaged data after all the text decoded before it, as the other does.
  lzma_ret start() {
    if (container_ == Container::lzma) return lzma_alone_decoder(&stream_, kXzMemoryLimit);
    if (threads_ <= 1) return lzma_stream_decoder(&stream_, kXzMemoryLimit, 0);
    lzma_mt options{};
    options.threads = threads_;
    options.memlimit_threading = kXzMemoryLimit;
    options.memlimit_stop = kXzMemoryLimit;
    return lzma_stream_decoder_mt(&stream_, &options);
  }

  Container container_;
  unsigned threads_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<LogDecoder> newXzDecoder(unsigned threads) {
  return std::make_unique<XzDecoder>(Container::xz, threads);
}

std::unique_ptr<LogDecoder> newLzmaDecoder() {
  return std::make_unique<XzDecoder>(Container::lzma, 1);
}

#else

std::unique_ptr<LogDecoder> newXzDecoder(unsigned) { return nullptr; }

std::unique_ptr<LogDecoder> newLzmaDecoder() { return nullptr; }

#endif
