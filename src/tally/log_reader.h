#pragma once
// Reads a replay log as lines ended by a line feed, through a fixed 4096-byte buffer.
//
// A line that fits in the buffer is handed out as a view into it; a longer one is handed out
// in pieces, each a view into the buffer, so that memory stays at the buffer however long a
// line is (the caller keeps of it what it needs). The bytes after the last line feed are never
// delivered as a line. A failed read is reported as such, after the
// complete lines read before it, and is not confused with the end of the file.

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

/// What one read from the log's source gave: `count` bytes, or, when `count` is 0, the end of
/// the file (`error` 0) or a failure (`error` the errno value).
struct ReadOutcome {
  size_t count = 0;
  int error = 0;
};

/// Reads up to `capacity` bytes into `into`.
using ReadSource = std::function<ReadOutcome(char* into, size_t capacity)>;

/// A source reading an open file descriptor with read(2), retrying when interrupted, and
/// waiting with poll(2) when the descriptor is non-blocking and has nothing to read yet.
ReadSource fileDescriptorSource(int fd);

enum class LogLineKind {
  line,       ///< a complete line, with its line feed
  piece,      ///< the first or a further piece of a line longer than the buffer
  lastPiece,  ///< the rest of that line, with its line feed
  endOfInput,
  readFailure,
};

/// The result of `readLogLine`: a complete line with its line feed (`text`, valid until the
/// next call), a piece of a long line, the end of the input, or a failed read with its errno
/// value (`error`). A line longer than the buffer comes as one or more `piece`s, each a
/// buffer's worth, then its `lastPiece`; when the input ends inside it, the end or the failure
/// comes after its pieces instead, and the pieces are no line.
struct LogLine {
  LogLineKind kind = LogLineKind::endOfInput;
  std::string_view text{};
  int error = 0;
};

struct LogReader {
  static constexpr size_t kBufferSize = 4096;

  explicit LogReader(int fd) : source(fileDescriptorSource(fd)) {}
  explicit LogReader(ReadSource readSource) : source(std::move(readSource)) {}

  /// Bytes before and after the buffer that block-wise scans may load (never delivered).
  static constexpr size_t kPadding = 64;

  /// Room in front of the buffer for the partial line that a refill keeps. A partial line of
  /// at most this many bytes moves there, so that the next read can fill the whole buffer: the
  /// reads of a plain file then stay whole pages of it, each copied from one page of the page
  /// cache. A longer partial line moves to the buffer's start and the read fills the rest.
  static constexpr size_t kLineRoom = 192;

  /// The line room and the buffer behind it, kLineRoom + kBufferSize bytes at `data()` (reads
  /// fill those from `data() + kLineRoom`), with kPadding readable bytes on either side; all
  /// of them start as zeros, so no scan ever sees an indeterminate byte.
  struct PaddedBuffer {
    alignas(64) std::array<char, kPadding + kLineRoom + kBufferSize + kPadding> bytes{};
    char* data() { return bytes.data() + kPadding; }
    const char* data() const { return bytes.data() + kPadding; }
  };

  ReadSource source;
  /// A descriptor that the refills read themselves in place of calling `source`, or -1: set
  /// when what the source gives from then on is that descriptor's bytes as they are (see
  /// `attachLogInput`). The reads are the same, with `fileDescriptorSource`'s rules; the loop
  /// that scans them is then one call nearer the system call.
  int directFd = -1;
  /// Told the count of every read of `directFd` (0 at its end or failure), when set: what the
  /// source would have been told of the same reads (a progress meter counts them).
  std::function<void(size_t)> noteDirectRead;
  /// Called before every read of the source or of `directFd`, when set: output that waits to
  /// be written goes out before the run may wait for more of the log.
  void (*beforeRead)() = nullptr;
  PaddedBuffer buffer;
  size_t position = 0;    ///< start of the bytes not yet delivered, from `buffer.data()`
  size_t end = 0;         ///< end of the valid bytes, from `buffer.data()`
  bool inPieces = false;  ///< a line longer than the buffer is being handed out
  bool stopped = false;   ///< the source has reported the end of the file or a failure
  int stopError = 0;      ///< that failure's errno value, 0 for the end of the file
};

/// Refills the buffer and delivers the next line when the buffer holds no complete one.
LogLine readLogLineAfterRefill(LogReader& reader);

/// For a caller that scans the buffer itself, between lines (not after a `piece`, whose line
/// goes on through `readLogLine`): when the buffer holds no complete line past `position`, keeps
/// those bytes (a partial line) in front of the bytes read next and reads once, `position` then at
/// the partial line. False, with no read, when there is no room for one (a line as long as the
/// buffer) or the source has stopped, and false when the read gives nothing (which stops the
/// source): `readLogLineAfterRefill` then takes over, with the same outcome as if it had been
/// called instead.
bool refillBuffer(LogReader& reader);

/// The next complete line of the log (or piece of a long one), or the end of the input, or the
/// read failure that ended it. After the end or a failure, every further call reports the same.
inline LogLine readLogLine(LogReader& reader) {
  const char* start = reader.buffer.data() + reader.position;
  size_t available = reader.end - reader.position;
  if (const void* lineFeed = std::memchr(start, '\n', available)) {
    size_t length = static_cast<size_t>(static_cast<const char*>(lineFeed) - start) + 1;
    reader.position += length;
    return {LogLineKind::line, std::string_view(start, length)};
  }
  return readLogLineAfterRefill(reader);
}
