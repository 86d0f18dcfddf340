#include "tally/log_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

ReadSource fileDescriptorSource(int fd) {
  return [fd](char* into, size_t capacity) -> ReadOutcome {
    for (;;) {
      ssize_t count = ::read(fd, into, capacity);
      if (count >= 0) return {static_cast<size_t>(count), 0};
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A descriptor left non-blocking by the parent: wait until there is something to read
        // (or the writer has gone), then read again.
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, -1) < 0 && errno != EINTR) return {0, errno};
        continue;
      }
      if (errno != EINTR) return {0, errno};
    }
  };
}

LogLine readLogLineAfterRefill(LogReader& reader) {
  // The previous line, if it was a long one, has been used by the time the next is asked for.
  reader.longLine.clear();
  for (;;) {
    if (reader.stopped) {
      // The unterminated rest is dropped.
      reader.longLine.clear();
      reader.position = reader.end = 0;
      if (reader.stopError != 0) return {LogLineKind::readFailure, {}, reader.stopError};
      return {LogLineKind::endOfInput};
    }
    // The buffer holds no line feed past `position`: keep the partial line and make room.
    size_t partial = reader.end - reader.position;
    if (partial == LogReader::kBufferSize) {
      reader.longLine.append(reader.buffer.data(), partial);
      partial = 0;
    } else if (reader.position != 0) {
      std::memmove(reader.buffer.data(), reader.buffer.data() + reader.position, partial);
    }
    reader.position = 0;
    reader.end = partial;

    ReadOutcome outcome =
        reader.source(reader.buffer.data() + reader.end, LogReader::kBufferSize - reader.end);
    if (outcome.count == 0) {
      reader.stopped = true;
      reader.stopError = outcome.error;
      continue;
    }
    // Only the new bytes can hold the line feed.
    const char* fresh = reader.buffer.data() + reader.end;
    reader.end += outcome.count;
    const void* lineFeed = std::memchr(fresh, '\n', outcome.count);
    if (lineFeed == nullptr) continue;

    size_t length =
        static_cast<size_t>(static_cast<const char*>(lineFeed) - reader.buffer.data()) + 1;
    reader.position = length;
    if (reader.longLine.empty())
      return {LogLineKind::line, std::string_view(reader.buffer.data(), length)};
    reader.longLine.append(reader.buffer.data(), length);
    return {LogLineKind::line, reader.longLine};
  }
}
