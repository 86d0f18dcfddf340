// The gzip baseline for the tally benchmark: inflates a gzip file with zlib from 4096-byte
// read(2) calls into a 4096-byte buffer and counts the line feeds with memchr, member after
// member, which is the least work that reading a gzip'd log line by line can cost.

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.gz\n", argv[0]);
    return 1;
  }
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return 1;
  unsigned char input[4096];
  unsigned char output[4096];
  unsigned long long lineFeeds = 0;
  bool atEnd = false;
  bool betweenMembers = false;  // a member has just ended; the file may end here
  for (;;) {
    if (stream.avail_in == 0 && !atEnd) {
      ssize_t count = read(fd, input, sizeof input);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) {
        std::perror(argv[1]);
        return 1;
      }
      atEnd = count == 0;
      if (atEnd && betweenMembers) break;
      stream.next_in = input;
      stream.avail_in = static_cast<unsigned>(count);
    }
    stream.next_out = output;
    stream.avail_out = sizeof output;
    int status = inflate(&stream, Z_NO_FLUSH);
    size_t produced = sizeof output - stream.avail_out;
    const char* at = reinterpret_cast<const char*>(output);
    const char* end = at + produced;
    while (const void* found = std::memchr(at, '\n', static_cast<size_t>(end - at))) {
      ++lineFeeds;
      at = static_cast<const char*>(found) + 1;
    }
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
