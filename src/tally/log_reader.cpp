#include "tally/log_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

/// One read(2) of the descriptor, retried when interrupted; a non-blocking descriptor with
/// nothing to read yet is waited for with poll(2).
ReadOutcome readDescriptor(int fd, char* into, size_t capacity) {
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
}

}  // namespace

ReadSource fileDescriptorSource(int fd) {
  return [fd](char* into, size_t capacity) { return readDescriptor(fd, into, capacity); };
}

namespace {

/// Keeps the bytes past `position` (a partial line, shorter than the buffer) just in front of
/// where the read goes, and reads once; a read that gives nothing stops the source.
ReadOutcome readAfterPartialLine(LogReader& reader) {
  constexpr size_t kRoom = LogReader::kLineRoom;
  char* bytes = reader.buffer.data();
  const size_t partial = reader.end - reader.position;
  // A short partial line ends where the buffer starts; a longer one starts there.
  const size_t keptAt = partial <= kRoom ? kRoom - partial : kRoom;
  if (reader.position != keptAt) std::memmove(bytes + keptAt, bytes + reader.position, partial);
  reader.position = keptAt;
  reader.end = keptAt + partial;
  char* into = bytes + reader.end;
  const size_t capacity = kRoom + LogReader::kBufferSize - reader.end;
  // The source may hand the reader its descriptor during this read: the note is for reads
  // that the reader made itself.
  const int direct = reader.directFd;
  if (reader.beforeRead != nullptr) reader.beforeRead();
  ReadOutcome outcome =
      direct >= 0 ? readDescriptor(direct, into, capacity) : reader.source(into, capacity);
  if (direct >= 0 && reader.noteDirectRead) reader.noteDirectRead(outcome.count);
  if (outcome.count == 0) {
    reader.stopped = true;
    reader.stopError = outcome.error;
  }
  return outcome;
}

}  // namespace

bool refillBuffer(LogReader& reader) {
  if (reader.stopped || reader.end - reader.position >= LogReader::kBufferSize) return false;
  ReadOutcome outcome = readAfterPartialLine(reader);
  reader.end += outcome.count;
  return outcome.count != 0;
}

LogLine readLogLineAfterRefill(LogReader& reader) {
  for (;;) {
    if (reader.stopped) {
      // The unterminated rest is dropped.
      reader.inPieces = false;
      reader.position = reader.end = 0;
      if (reader.stopError != 0) return {LogLineKind::readFailure, {}, reader.stopError};
      return {LogLineKind::endOfInput};
    }
    // The buffer holds no line feed past `position`: keep the partial line, or when it fills
    // the buffer, hand it out as a piece of a long line.
    if (reader.end - reader.position >= LogReader::kBufferSize) {
      std::string_view piece(reader.buffer.data() + reader.position, reader.end - reader.position);
      reader.position = reader.end;
      reader.inPieces = true;
      return {LogLineKind::piece, piece};
    }
    ReadOutcome outcome = readAfterPartialLine(reader);
    if (outcome.count == 0) continue;
    // Only the new bytes can hold the line feed.
    const char* fresh = reader.buffer.data() + reader.end;
    reader.end += outcome.count;
    const void* lineFeed = std::memchr(fresh, '\n', outcome.count);
    if (lineFeed == nullptr) continue;

    const char* line = reader.buffer.data() + reader.position;
    size_t length = static_cast<size_t>(static_cast<const char*>(lineFeed) - line) + 1;
    reader.position += length;
    LogLineKind kind = reader.inPieces ? LogLineKind::lastPiece : LogLineKind::line;
    reader.inPieces = false;
    return {kind, std::string_view(line, length)};
  }
}
