#include "tally/zstd_stream.h"

#include <zstd.h>

#include <cctype>
#include <new>

ZstdStream::ZstdStream() : context(ZSTD_createDCtx()) {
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
    step.failure = ZSTD_getErrorName(result);
    for (char& c : step.failure) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else if (result == 0) {
    // The frame is decoded and all of it flushed to the output.
    step.state = DecodeState::ended;
  }
  return step;
}
