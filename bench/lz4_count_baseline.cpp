// The lz4 baseline for the compressed-log benchmark: decompresses an lz4 file with liblz4's
// frame API from 4096-byte read(2) calls into a 4096-byte buffer and counts the line feeds with
// memchr, frame after frame.

#include <lz4frame.h>

#include <cstdio>

#include "count_baseline.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.lz4\n", argv[0]);
    return 1;
  }
  int fd = openOrExit(argv[1]);
  LZ4F_dctx* context = nullptr;
  if (LZ4F_isError(LZ4F_createDecompressionContext(&context, LZ4F_VERSION))) return 1;
  char input[4096];
  char output[4096];
  size_t inputStart = 0, inputEnd = 0;
  unsigned long long lineFeeds = 0;
  size_t hint = 1;  // 0 once a frame has been decoded and flushed: the file may end there
  bool atEnd = false;
  for (;;) {
    if (inputStart == inputEnd && !atEnd) {
      size_t count = readOrExit(fd, input, sizeof input, argv[1]);
      atEnd = count == 0;
      if (atEnd && hint == 0) break;
      inputStart = 0;
      inputEnd = count;
    }
    size_t consumed = inputEnd - inputStart;
    size_t produced = sizeof output;
    hint = LZ4F_decompress(context, output, &produced, input + inputStart, &consumed, nullptr);
    if (LZ4F_isError(hint)) {
      std::fprintf(stderr, "%s: %s\n", argv[1], LZ4F_getErrorName(hint));
      return 1;
    }
    inputStart += consumed;
    lineFeeds += countLineFeeds(output, produced);
    if (atEnd && hint == 0) break;
    if (atEnd && produced == 0) {
      std::fprintf(stderr, "%s: unexpected end of compressed data\n", argv[1]);
      return 1;
    }
  }
  std::printf("%llu\n", lineFeeds);
  LZ4F_freeDecompressionContext(context);
  return 0;
}
