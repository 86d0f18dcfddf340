#include "tally/zstd_stream.h"

#if PPM_HAVE_ZSTD

// The custom allocator is in the part of the API that libzstd marks experimental; it has kept
// its form since the first releases.
#define ZSTD_STATIC_LINKING_ONLY
#include <sys/mman.h>
#include <zstd.h>

#include <cstddef>
#include <new>

#include "lower_case.h"

namespace {

// The window and buffers, some megabytes, are mapped and unmapped directly. Through malloc,
// freeing them would raise its threshold for mapping large blocks, and the chart's buffers
// drawn afterwards would stay in the heap: the run's peak memory would grow by about a
// megabyte for having read a zstd log.
constexpr size_t kHeader = alignof(std::max_align_t);

void* mapBlock(void*, size_t size) {
  void* block = mmap(nullptr, size + kHeader, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
  if (block == MAP_FAILED) return nullptr;
  *static_cast<size_t*>(block) = size + kHeader;
  return static_cast<char*>(block) + kHeader;
}

void unmapBlock(void*, void* address) {
  if (address == nullptr) return;
  char* block = static_cast<char*>(address) - kHeader;
  munmap(block, *reinterpret_cast<size_t*>(block));
}

}  // namespace

ZstdStream::ZstdStream()
    : context(ZSTD_createDCtx_advanced(ZSTD_customMem{mapBlock, unmapBlock, nullptr})) {
  if (context == nullptr) throw std::bad_alloc();
  ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, kZstdWindowLogMax);
}

ZstdStream::~ZstdStream() { ZSTD_freeDCtx(context); }

DecodeStep decompressZstd(ZstdStream& stream, std::span<const unsigned char> input,
                          std::span<char> output) {
  ZSTD_inBuffer in{input.data(), input.size(), 0};
  ZSTD_outBuffer out{output.data(), output.size(), 0};
  size_t result = ZSTD_decompressStream(stream.context, &out, &in);
  DecodeStep step{in.pos, out.pos};
  if (ZSTD_isError(result)) {
    step.state = DecodeState::damaged;
    step.failure = lowerCase(ZSTD_getErrorName(result));
  } else if (result == 0) {
    // The frame is decoded and all of it flushed to the output.
    step.state = DecodeState::ended;
  }
  return step;
}

#else

// Without libzstd a zstd log is read as bytes: no stream is ever made.
ZstdStream::ZstdStream() = default;

ZstdStream::~ZstdStream() = default;

DecodeStep decompressZstd(ZstdStream&, std::span<const unsigned char>, std::span<char>) {
  return {0, 0, DecodeState::damaged, "zstd is not supported by this build"};
}

#endif
