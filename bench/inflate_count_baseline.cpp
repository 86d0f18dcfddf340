// The gzip baseline for the tally benchmark: inflates a gzip file with zlib from 4096-byte
// read(2) calls into a 4096-byte buffer and counts the line feeds with memchr, member after
// member, which is the least work that reading a gzip'd log line by line can cost.

#include <zlib.h>

#include <cstdio>

#include "count_baseline.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.gz\n", argv[0]);
    return 1;
  }
  int fd = openOrExit(argv[1]);
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return 1;
  unsigned char input[4096];
  unsigned char output[4096];
  unsigned long long lineFeeds = 0;
  bool atEnd = false;
  bool betweenMembers = false;  // a member has just ended; the file may end here
  for (;;) {
    if (stream.avail_in == 0 && !atEnd) {
      size_t count = readOrExit(fd, input, sizeof input, argv[1]);
      atEnd = count == 0;
      if (atEnd && betweenMembers) break;
      stream.next_in = input;
      stream.avail_in = static_cast<unsigned>(count);
    }
    stream.next_out = output;
    stream.avail_out = sizeof output;
    int status = inflate(&stream, Z_NO_FLUSH);
    lineFeeds += countLineFeeds(output, sizeof output - stream.avail_out);
    betweenMembers = status == Z_STREAM_END;
    if (status == Z_STREAM_END) {
      if (stream.avail_in == 0 && atEnd) break;
      inflateReset(&stream);
    } else if (status == Z_BUF_ERROR && atEnd && stream.avail_in == 0) {
      std::fprintf(stderr, "%s: unexpected end of compressed data\n", argv[1]);
      return 1;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      std::fprintf(stderr, "%s: %s\n", argv[1], stream.msg ? stream.msg : zError(status));
      return 1;
    }
  }
  std::printf("%llu\n", lineFeeds);
  return 0;
}
