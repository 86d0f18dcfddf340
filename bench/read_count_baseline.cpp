// The reading baseline for the tally benchmark: reads a file with 4096-byte read(2) calls and
// counts its line feeds with memchr, which is the least work that reading a log line by line
// can cost.

#include <cstdio>

#include "count_baseline.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 1;
  }
  int fd = openOrExit(argv[1]);
  char buffer[4096];
  unsigned long long lineFeeds = 0;
  for (;;) {
    size_t count = readOrExit(fd, buffer, sizeof buffer, argv[1]);
    if (count == 0) break;
    lineFeeds += countLineFeeds(buffer, count);
  }
  std::printf("%llu\n", lineFeeds);
  return 0;
}
