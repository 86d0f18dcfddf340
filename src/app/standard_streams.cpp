#include "app/standard_streams.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

constexpr int kBrokenPipeWritesToDie = 10;
int consecutiveBrokenPipeWrites = 0;
int firstOutputFailure = 0;

/// Writes all of the text, continuing after partial writes; returns the errno of a failure,
/// or 0.
int writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

}  // namespace

void prepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

void writeStandardOutput(std::string_view text) {
  int failure = writeAll(STDOUT_FILENO, text);
  if (failure != EPIPE) {
    consecutiveBrokenPipeWrites = 0;
    if (failure != 0 && firstOutputFailure == 0) firstOutputFailure = failure;
    return;
  }
  if (++consecutiveBrokenPipeWrites < kBrokenPipeWritesToDie) return;
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
}

int standardOutputFailure() { return firstOutputFailure; }

void writeStandardError(std::string_view text) { (void)writeAll(STDERR_FILENO, text); }
