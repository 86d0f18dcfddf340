// The xz baseline for the compressed-log benchmark: decompresses an xz file with liblzma's
// stream decoder from 4096-byte read(2) calls into a 4096-byte buffer and counts the line feeds
// with memchr, stream after stream.

#include <lzma.h>

#include <cstdint>
#include <cstdio>

#include "count_baseline.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.xz\n", argv[0]);
    return 1;
  }
  int fd = openOrExit(argv[1]);
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) return 1;
  uint8_t input[4096];
  uint8_t output[4096];
  unsigned long long lineFeeds = 0;
  lzma_action action = LZMA_RUN;
  for (;;) {
    if (stream.avail_in == 0 && action == LZMA_RUN) {
      size_t count = readOrExit(fd, input, sizeof input, argv[1]);
      if (count == 0) action = LZMA_FINISH;
      stream.next_in = input;
      stream.avail_in = count;
    }
    stream.next_out = output;
    stream.avail_out = sizeof output;
    lzma_ret result = lzma_code(&stream, action);
    lineFeeds += countLineFeeds(output, sizeof output - stream.avail_out);
    if (result == LZMA_STREAM_END) break;
    if (result != LZMA_OK) {
      std::fprintf(stderr, "%s: liblzma error %d\n", argv[1], static_cast<int>(result));
      return 1;
    }
  }
  std::printf("%llu\n", lineFeeds);
  lzma_end(&stream);
  return 0;
}
