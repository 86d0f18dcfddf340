#pragma once
// Reads of a file at an offset, leaving its own offset where it is: the workers that read one
// file at once each read at their own place.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

/// pread(2), retried when interrupted: the count, or -1 with errno set.
inline ssize_t readAt(int fd, void* into, size_t capacity, uint64_t offset) {
  for (;;) {
    const ssize_t count = ::pread(fd, into, capacity, static_cast<off_t>(offset));
    if (count >= 0 || errno != EINTR) return count;
  }
}

/// Exactly `count` bytes at `offset`, retried when interrupted or short; false when the file
/// has fewer or a read fails.
inline bool readExactly(int fd, void* into, size_t count, uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  while (count > 0) {
    const ssize_t got = readAt(fd, bytes, count, offset);
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}
