#include "tally/zstd_stream.h"

#if PPM_HAVE_ZSTD

// The custom allocator is in the part of the API that libzstd marks experimental; it has kept
// its form since the first releases.
#define ZSTD_STATIC_LINKING_ONLY
#include <sys/mman.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cstddef>
#include <new>
#include <string>

#include "lower_case.h"

namespace {

// The window and buffers, some megabytes, are mapped and unmapped directly. Through malloc,
// freeing them would raise its threshold for mapping large blocks, and the chart's buffers
// drawn afterwards would stay in the heap: the run's peak memory would grow by about a
// megabyte for having read a zstd log.
constexpr size_t kHeader = alignof(std::max_align_t);

void* mapBlock(void*, size_t size) {
  void* block =
      mmap(nullptr, size + kHeader, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  *static_cast<size_t*>(block) = size + kHeader;
  return static_cast<char*>(block) + kHeader;
}

void unmapBlock(void*, void* address) {
  if (address == nullptr) return;
  char* block = static_cast<char*>(address) - kHeader;
  munmap(block, *reinterpret_cast<size_t*>(block));
}

/// A context that has grown past what a frame of an 8 MiB window needs (and its buffers) is
/// given back at the end of its frame: the next frame gets one of the size it declares.
constexpr size_t kLargestKeptContext = (size_t{8} << 20) + (size_t{1} << 20);

std::string describe(size_t result) { return lowerCase(ZSTD_getErrorName(result)); }

class ZstdDecoder final : public LogDecoder {
 public:
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }

  DecodeStep decode(std::span<const unsigned char> input, std::span<char> output) override {
    if (context_ == nullptr) {
      if (std::string failure = createContext(); !failure.empty())
        return {0, 0, DecodeState::damaged, std::move(failure)};
    }
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer out{output.data(), output.size(), 0};
    size_t result = ZSTD_decompressStream(context_, &out, &in);
    DecodeStep step{in.pos, out.pos};
    if (ZSTD_isError(result)) {
      if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) throw std::bad_alloc();
      step.state = DecodeState::damaged;
      step.failure = describe(result);
    } else if (result == 0) {
      // The frame is decoded and all of it flushed to the output.
      step.state = DecodeState::ended;
      if (ZSTD_sizeof_DCtx(context_) > kLargestKeptContext) {
        ZSTD_freeDCtx(context_);
        context_ = nullptr;
      }
    }
    return step;
  }

 private:
  /// A fresh context with the window limit; the failure's text, or empty.
  std::string createContext() {
    context_ = ZSTD_createDCtx_advanced(ZSTD_customMem{mapBlock, unmapBlock, nullptr});
    if (context_ == nullptr) throw std::bad_alloc();
    size_t set = ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kZstdWindowLogMax);
    return ZSTD_isError(set) ? describe(set) : std::string();
  }

  ZSTD_DCtx* context_ = nullptr;
};

}  // namespace

std::unique_ptr<LogDecoder> newZstdDecoder() { return std::make_unique<ZstdDecoder>(); }

#else

std::unique_ptr<LogDecoder> newZstdDecoder() { return nullptr; }

#endif
