#include "app/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "system_error.h"

namespace {

constexpr int kBrokenPipeWritesToDie = 10;
int consecutiveBrokenPipeWrites = 0;
int firstOutputFailure = 0;
bool outputDiscarded = false;
void (*beforeStandardWrite)(int fd) = nullptr;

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
  // None of these can fail for a valid signal; if one did, the exit below still ends the run.
  (void)std::signal(SIGPIPE, SIG_DFL);
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  (void)sigprocmask(SIG_UNBLOCK, &brokenPipe, nullptr);
  (void)std::raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);
}

}  // namespace

Status prepareStandardStreams() {
  if (Status occupied = occupyClosedStandardDescriptors(); !occupied) return occupied;
  // Cannot fail for a valid signal and a valid disposition.
  (void)std::signal(SIGPIPE, SIG_IGN);
  outputDiscarded = isWritableNullDevice(STDOUT_FILENO);
  return success();
}

void setBeforeStandardWrite(void (*beforeWrite)(int fd)) { beforeStandardWrite = beforeWrite; }

void writeStandardOutput(std::string_view text) {
  // Hundreds of millions of bad-tick reports cost a system call each, for nothing.
  if (outputDiscarded) return;
  if (beforeStandardWrite != nullptr) beforeStandardWrite(STDOUT_FILENO);
  int failure = writeAll(STDOUT_FILENO, text);
  if (failure != EPIPE) {
    consecutiveBrokenPipeWrites = 0;
    if (failure != 0 && firstOutputFailure == 0) firstOutputFailure = failure;
    return;
  }
  if (++consecutiveBrokenPipeWrites < kBrokenPipeWritesToDie) return;
  endByBrokenPipe();
}

int standardOutputFailure() { return firstOutputFailure; }

bool standardOutputDiscarded() { return outputDiscarded; }

bool isStandardOutput(int fd) {
  struct stat input {};
  struct stat output {};
  if (::fstat(fd, &input) != 0 || ::fstat(STDOUT_FILENO, &output) != 0) return false;
  return S_ISREG(input.st_mode) && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

void writeStandardError(std::string_view text) {
  if (beforeStandardWrite != nullptr) beforeStandardWrite(STDERR_FILENO);
  (void)writeAll(STDERR_FILENO, text);
}

void writeStandardErrorDirectly(std::string_view text) { (void)writeAll(STDERR_FILENO, text); }

void writeStandardErrorPieces(std::initializer_list<std::string_view> pieces) {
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
