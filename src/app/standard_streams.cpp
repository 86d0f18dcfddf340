#include "app/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "app/ending_signals.h"
#include "app/file_identity.h"
#include "system_error.h"

namespace {

constexpr int kBrokenPipeWritesToDie = 10;
int consecutiveBrokenPipeWrites = 0;
int firstOutputFailure = 0;
bool outputDiscarded = false;
void (*beforeStandardWrite)(int fd) = nullptr;
void (*afterStandardWrite)(int fd) = nullptr;

void afterWrite(int fd) {
  if (afterStandardWrite != nullptr) afterStandardWrite(fd);
}

/// Output lines gathered for one write: standard output that is no terminal costs a system call
/// per buffer, not per line. The bytes from `gatheredStart` to `gatheredEnd` are whole lines not
/// yet written; the end moves only once a line is copied in whole, so that a signal handler may
/// write them at any moment.
constexpr size_t kGatheredBytes = size_t{64} * 1024;
constexpr size_t kMostGatheredLines = 8192;
bool gathersOutput = false;
std::array<char, kGatheredBytes> gathered{};
volatile std::sig_atomic_t gatheredStart = 0;
volatile std::sig_atomic_t gatheredEnd = 0;
static_assert(kGatheredBytes <= INT32_MAX, "offsets of the buffer fit a sig_atomic_t");
/// Where each gathered line ends: the closed-pipe rule counts lines, not writes.
std::array<uint32_t, kMostGatheredLines> gatheredLineEnds{};
size_t gatheredLines = 0;

/// Waits until the descriptor, left non-blocking by the parent, takes more output; the errno
/// of a failure, or 0.
int waitUntilWritable(int fd) {
  pollfd writable{fd, POLLOUT, 0};
  if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return errno;
  return 0;
}

/// Writes all of the text, continuing after partial writes; returns the errno of a failure,
/// or 0.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (int failure = waitUntilWritable(fd); failure != 0) return failure;
        continue;
      }
      return errno;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

/// The shell's `<&-` and `>&-` leave a standard descriptor closed; the next file the run opens
/// would take its number, and whatever is written to that stream would land in the file (a
/// glyph-failure line inside ppm.png). /dev/null takes the place instead, opened the other way
/// round (for writing as standard input, for reading as an output), so that using the stream
/// still fails with EBADF as on a closed descriptor: lost output is still reported.
Status occupyClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open, so this one is the lowest free number.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (opened < 0) {
      int error = errno;  // before the message's allocations can touch it
      return Error{"open /dev/null: " + describeSystemError(error)};
    }
    if (opened != fd) {
      // Not expected (the number was free), but a stream left closed is what this prevents.
      const int moved = ::dup2(opened, fd);
      const int error = errno;
      ::close(opened);
      if (moved < 0) return Error{"dup2 /dev/null: " + describeSystemError(error)};
    }
  }
  return success();
}

/// Whether the descriptor is /dev/null open for writing: every write to it succeeds and reaches
/// no one. The /dev/null put in place of a closed stream is open for reading only, so that
/// writing there still fails as on the closed stream.
bool isWritableNullDevice(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
  struct stat stream {};
  struct stat null {};
  if (::fstat(fd, &stream) != 0 || ::stat("/dev/null", &null) != 0) return false;
  return S_ISCHR(stream.st_mode) && S_ISCHR(null.st_mode) && stream.st_rdev == null.st_rdev;
}

/// Ends the process by SIGPIPE as a write to a closed pipe would have, even when the parent
/// left the signal blocked; exits with the status a shell reports for that signal otherwise.
[[noreturn]] void endByBrokenPipe() {
  if (beforeStandardWrite != nullptr) beforeStandardWrite(STDERR_FILENO);  // the progress line
  endByDefaultAction(SIGPIPE);
}

/// The closed-pipe rule for `failed` lines in a row that a closed pipe did not take, after
/// `delivered` that reached it (each of those starts the count again); any other failure is
/// kept as the run's lost output.
void countLines(size_t delivered, size_t failed, int failure) {
  if (delivered > 0) consecutiveBrokenPipeWrites = 0;
  if (failed == 0) return;
  if (failure != EPIPE) {
    consecutiveBrokenPipeWrites = 0;
    if (firstOutputFailure == 0) firstOutputFailure = failure;
    return;
  }
  consecutiveBrokenPipeWrites += static_cast<int>(std::min<size_t>(failed, kBrokenPipeWritesToDie));
  if (consecutiveBrokenPipeWrites >= kBrokenPipeWritesToDie) endByBrokenPipe();
}

/// Writes the gathered lines that are not written yet: in the signal handler, where they are
/// the last the run writes, so a failure is of no further use.
void writeGatheredLines() {
  const auto start = static_cast<size_t>(gatheredStart);
  const auto end = static_cast<size_t>(gatheredEnd);
  if (start < end) (void)writeAll(STDOUT_FILENO, {gathered.data() + start, end - start});
}

/// Writes the gathered lines, with a signal that would end the run held until the buffer is
/// empty again (it then writes nothing twice). A write that the signal interrupts ends at once.
void writeGathered() {
  int failure = 0;
  holdEndingSignals();
  while (gatheredStart < gatheredEnd) {
    const auto start = static_cast<size_t>(gatheredStart);
    const ssize_t written =
        ::write(STDOUT_FILENO, gathered.data() + start, static_cast<size_t>(gatheredEnd) - start);
    if (written >= 0)
      gatheredStart = static_cast<std::sig_atomic_t>(start + static_cast<size_t>(written));
    // A signal that ends the run came while the reader took nothing: the rest is lost, as
    // it would have been had the signal ended a write of one line.
    if (endingSignalHeld()) break;
    if (written >= 0) continue;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      failure = waitUntilWritable(STDOUT_FILENO);
      if (failure == 0) continue;
    } else {
      failure = errno;
    }
    break;
  }
  const auto delivered = static_cast<size_t>(gatheredStart);
  size_t lines = 0;
  while (lines < gatheredLines && gatheredLineEnds[lines] <= delivered) ++lines;
  const size_t failed = gatheredLines - lines;
  gatheredEnd = 0;
  gatheredStart = 0;
  gatheredLines = 0;
  releaseEndingSignals();
  countLines(lines, failed, failure);
}

/// Writes the line at once, as its own write.
void writeLine(std::string_view text) {
  if (beforeStandardWrite != nullptr) beforeStandardWrite(STDOUT_FILENO);
  const int failure = writeAll(STDOUT_FILENO, text);
  afterWrite(STDOUT_FILENO);
  countLines(failure == 0 ? 1 : 0, failure == 0 ? 0 : 1, failure);
}

}  // namespace

Status prepareStandardStreams() {
  if (Status occupied = occupyClosedStandardDescriptors(); !occupied) return occupied;
  // Cannot fail for a valid signal and a valid disposition.
  (void)std::signal(SIGPIPE, SIG_IGN);
  outputDiscarded = isWritableNullDevice(STDOUT_FILENO);
  // On a terminal every line shows at once, as it is printed.
  gathersOutput = !outputDiscarded && ::isatty(STDOUT_FILENO) != 1;
  if (gathersOutput) doBeforeEndingSignals(writeGatheredLines);
  return success();
}

void setAroundStandardWrite(void (*beforeWrite)(int fd), void (*afterWrite)(int fd)) {
  beforeStandardWrite = beforeWrite;
  afterStandardWrite = afterWrite;
}

void writeStandardOutput(std::string_view text) {
  // Hundreds of millions of bad-tick reports cost a system call each, for nothing.
  if (outputDiscarded) return;
  if (!gathersOutput) return writeLine(text);
  const auto end = static_cast<size_t>(gatheredEnd);
  if (text.size() > gathered.size() - end || gatheredLines == gatheredLineEnds.size())
    flushStandardOutput();
  if (text.size() > gathered.size()) return writeLine(text);
  const auto start = static_cast<size_t>(gatheredEnd);
  std::copy(text.begin(), text.end(), gathered.begin() + static_cast<std::ptrdiff_t>(start));
  gatheredLineEnds[gatheredLines++] = static_cast<uint32_t>(start + text.size());
  // The line is whole before the handler may see it.
  std::atomic_signal_fence(std::memory_order_release);
  gatheredEnd = static_cast<std::sig_atomic_t>(start + text.size());
}

void flushStandardOutput() {
  if (gatheredStart == gatheredEnd) return;
  if (beforeStandardWrite != nullptr) beforeStandardWrite(STDOUT_FILENO);
  writeGathered();
  afterWrite(STDOUT_FILENO);
}

int standardOutputFailure() { return firstOutputFailure; }

bool standardOutputDiscarded() { return outputDiscarded; }

bool isStandardOutput(int fd) {
  struct stat input {};
  struct stat output {};
  if (::fstat(fd, &input) != 0 || ::fstat(STDOUT_FILENO, &output) != 0) return false;
  return S_ISREG(input.st_mode) && isSameFile(input, output);
}

void writeStandardError(std::string_view text) {
  flushStandardOutput();
  if (beforeStandardWrite != nullptr) beforeStandardWrite(STDERR_FILENO);
  (void)writeAll(STDERR_FILENO, text);
  afterWrite(STDERR_FILENO);
}

void writeStandardErrorDirectly(std::string_view text) { (void)writeAll(STDERR_FILENO, text); }

void writeStandardErrorPieces(std::initializer_list<std::string_view> pieces) {
  flushStandardOutput();
  if (beforeStandardWrite != nullptr) beforeStandardWrite(STDERR_FILENO);
  constexpr size_t kMostPieces = 8;
  std::array<iovec, kMostPieces> vector{};
  size_t count = 0;
  for (std::string_view piece : pieces) {
    if (count == kMostPieces) break;
    vector[count++] = {const_cast<char*>(piece.data()), piece.size()};
  }
  // writev may take only part: go on from where it stopped.
  iovec* next = vector.data();
  while (count > 0) {
    ssize_t written = ::writev(STDERR_FILENO, next, static_cast<int>(count));
    if (written < 0) {
      if (errno == EINTR) continue;
      // A stream left non-blocking and full: as writeAll does, wait for room.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilWritable(STDERR_FILENO) == 0)
        continue;
      return;
    }
    auto left = static_cast<size_t>(written);
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
}
