// The zstd baseline for the tally benchmark: decompresses a zstd file with libzstd's streaming
// decompression from 4096-byte read(2) calls into a 4096-byte buffer and counts the line feeds
// with memchr, frame after frame.

#include <zstd.h>

#include <cstdio>

#include "count_baseline.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.zst\n", argv[0]);
    return 1;
  }
  int fd = openOrExit(argv[1]);
  ZSTD_DStream* stream = ZSTD_createDStream();
  char input[4096];
  char output[4096];
  ZSTD_inBuffer in{input, 0, 0};
  unsigned long long lineFeeds = 0;
  size_t last = 1;  // 0 once a frame has been decoded and flushed: the file may end there
  bool atEnd = false;
  for (;;) {
    if (in.pos == in.size && !atEnd) {
      size_t count = readOrExit(fd, input, sizeof input, argv[1]);
      atEnd = count == 0;
      if (atEnd && last == 0) break;
      in = {input, static_cast<size_t>(count), 0};
    }
    ZSTD_outBuffer out{output, sizeof output, 0};
    last = ZSTD_decompressStream(stream, &out, &in);
    if (ZSTD_isError(last)) {
      std::fprintf(stderr, "%s: %s\n", argv[1], ZSTD_getErrorName(last));
      return 1;
    }
    lineFeeds += countLineFeeds(output, out.pos);
    if (atEnd && out.pos == 0) {
      std::fprintf(stderr, "%s: unexpected end of compressed data\n", argv[1]);
      return 1;
    }
  }
  std::printf("%llu\n", lineFeeds);
  ZSTD_freeDStream(stream);
  return 0;
}
