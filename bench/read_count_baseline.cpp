// The reading baseline for the tally benchmark: reads a file with 4096-byte read(2) calls and
// counts its line feeds with memchr, which is the least work that reading a log line by line
// can cost.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 1;
  }
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  char buffer[4096];
  unsigned long long lineFeeds = 0;
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      std::perror(argv[1]);
      return 1;
    }
    if (count == 0) break;
    const char* at = buffer;
    const char* end = buffer + count;
    while (const void* found = std::memchr(at, '\n', static_cast<size_t>(end - at))) {
      ++lineFeeds;
      at = static_cast<const char*>(found) + 1;
    }
  }
  std::printf("%llu\n", lineFeeds);
  return 0;
}
