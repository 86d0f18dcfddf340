/*
 * Decodes bzip2 data through libbz2, one stream at a time. Each decode call starts a library state
 * if none is live and runs it once over the caller's buffers. A stream's end releases that state,
 * so the next call, given the unconsumed input, begins another stream. Lack of memory is thrown;
 * other failures return as damaged steps.
 */
#include "tally/bzip2_stream.h"

#if PPM_HAVE_BZIP2

#include <bzlib.h>

#include <climits>
#include <new>
#include <string>

namespace {

/// libbz2 gives codes only; these are the bzip2 tool's words for them, in lower case.
std::string describe(int result) {
  switch (result) {
    case BZ_DATA_ERROR:
      return "data integrity (crc) error in data";
    case BZ_DATA_ERROR_MAGIC:
      return "bad magic number (file not created by bzip2)";
    case BZ_CONFIG_ERROR:
      return "libbz2 is configured wrongly";
    default:
      return "internal error in libbz2";
  }
}

class Bzip2Decoder final : public LogDecoder {
 public:
  ~Bzip2Decoder() override { stop(); }

  DecodeStep decode(std::span<const unsigned char> input, std::span<char> output) override {
    if (!started_) {
      // Zeroed allocator pointers make libbz2 use malloc and free.
      stream_ = {};
      int begun = BZ2_bzDecompressInit(&stream_, 0, 0);
      if (begun == BZ_MEM_ERROR) throw std::bad_alloc();
      if (begun != BZ_OK) return {0, 0, DecodeState::damaged, describe(begun)};
      started_ = true;
    }
    stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    stream_.avail_in = length32(input.size());
    stream_.next_out = output.data();
    stream_.avail_out = length32(output.size());
    int result = BZ2_bzDecompress(&stream_);
    // libbz2 lowers both avail counts as it works: 100 bytes given with 30 left means 70 consumed.
    DecodeStep step{input.size() - stream_.avail_in, output.size() - stream_.avail_out};
    if (result == BZ_STREAM_END) {
      // The stream's text is all out; the next stream needs a fresh state.
      step.state = DecodeState::ended;
      stop();
    } else if (result == BZ_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (result != BZ_OK) {
      step.state = DecodeState::damaged;
      step.failure = describe(result);
    }
    return step;
  }

 private:
  // Clearing the flag keeps the destructor from releasing a finished stream's state twice.
  void stop() {
    if (started_) BZ2_bzDecompressEnd(&stream_);
    started_ = false;
  }

  bz_stream stream_{};
  bool started_ = false;
};

}  // namespace

std::unique_ptr<LogDecoder> newBzip2Decoder() { return std::make_unique<Bzip2Decoder>(); }

#else

std::unique_ptr<LogDecoder> newBzip2Decoder() { return nullptr; }

#endif
