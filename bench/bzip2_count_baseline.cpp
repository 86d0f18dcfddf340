// The bzip2 baseline for the compressed-log benchmark: decompresses a bzip2 file with libbz2
// from 4096-byte read(2) calls into a 4096-byte buffer and counts the line feeds with memchr,
// stream after stream.

#include <bzlib.h>

#include <cstdio>

#include "count_baseline.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.bz2\n", argv[0]);
    return 1;
  }
  int fd = openOrExit(argv[1]);
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return 1;
  char input[4096];
  char output[4096];
  unsigned long long lineFeeds = 0;
  bool atEnd = false;
  bool betweenStreams = false;  // a stream has just ended; the file may end here
  for (;;) {
    if (stream.avail_in == 0 && !atEnd) {
      size_t count = readOrExit(fd, input, sizeof input, argv[1]);
      atEnd = count == 0;
      if (atEnd && betweenStreams) break;
      stream.next_in = input;
      stream.avail_in = static_cast<unsigned>(count);
    }
    stream.next_out = output;
    stream.avail_out = sizeof output;
    int result = BZ2_bzDecompress(&stream);
    size_t produced = sizeof output - stream.avail_out;
    lineFeeds += countLineFeeds(output, produced);
    betweenStreams = result == BZ_STREAM_END;
    if (result == BZ_STREAM_END) {
      if (stream.avail_in == 0 && atEnd) break;
      // The next stream: keep the unread input across the new state.
      char* nextIn = stream.next_in;
      unsigned availIn = stream.avail_in;
      BZ2_bzDecompressEnd(&stream);
      stream = {};
      if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return 1;
      stream.next_in = nextIn;
      stream.avail_in = availIn;
    } else if (result != BZ_OK) {
      std::fprintf(stderr, "%s: libbz2 error %d\n", argv[1], result);
      return 1;
    } else if (atEnd && stream.avail_in == 0 && produced == 0) {
      std::fprintf(stderr, "%s: unexpected end of compressed data\n", argv[1]);
      return 1;
    }
  }
  std::printf("%llu\n", lineFeeds);
  BZ2_bzDecompressEnd(&stream);
  return 0;
}
