#pragma once
// What the counting baselines share: the file named on the command line opened, 4096-byte
// reads of it retried when interrupted, and the line feeds of a block counted with memchr.
// Each is inline and as plain as the loop it came from, so the baselines stay the floors the
// benchmarks compare against.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

/// The file at `path`, open for reading; a failure is printed and ends the process.
inline int openOrExit(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(path);
    std::exit(1);
  }
  return fd;
}

/// Up to `size` bytes of the file read into `into`, 0 at its end; an interrupted read is
/// retried, a failed one is printed and ends the process.
inline size_t readOrExit(int fd, void* into, size_t size, const char* path) {
  for (;;) {
    ssize_t count = read(fd, into, size);
    if (count >= 0) return static_cast<size_t>(count);
    if (errno != EINTR) {
      std::perror(path);
      std::exit(1);
    }
  }
}

/// The line feeds among the `size` bytes at `at`.
inline unsigned long long countLineFeeds(const void* at, size_t size) {
  const char* next = static_cast<const char*>(at);
  const char* end = next + size;
  unsigned long long lineFeeds = 0;
  while (const void* found = std::memchr(next, '\n', static_cast<size_t>(end - next))) {
    ++lineFeeds;
    next = static_cast<const char*>(found) + 1;
  }
  return lineFeeds;
}
