#include "app/kept_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "system_error.h"

namespace {

/// A file open for reading and writing in the directory, with no name: O_TMPFILE where the
/// file system has it, else a file made by mkstemp and unlinked at once. -1 with errno set.
int openUnnamedFile(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = directory + "/ppm-kept-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) (void)::unlink(name.c_str());  // a name left behind only costs its entry
  return fd;
}

}  // namespace

KeptOutput::KeptOutput(std::string directory, size_t memoryBytes)
    : directory_(std::move(directory)), memoryBytes_(memoryBytes) {}

KeptOutput::~KeptOutput() {
  if (fd_ >= 0) (void)::close(fd_);
}

void KeptOutput::keep(std::string_view text) {
  if (failure_) return;
  held_.append(text);
  if (held_.size() >= memoryBytes_) spill();
}

void KeptOutput::spill() {
  if (fd_ < 0) {
    fd_ = openUnnamedFile(directory_);
    if (fd_ < 0) {
      (void)fail("", errno);
      return;
    }
  }
  if (int error = writeWhole(fd_, held_); error != 0) {
    (void)fail("", error);
    return;
  }
  held_.clear();
}

Status KeptOutput::fail(const char* what, int error) {
  failure_ = Error{directory_ + ": " + what + describeSystemError(error)};
  held_.clear();
  held_.shrink_to_fit();
  return *failure_;
}

Status KeptOutput::replay(const LineSink& out) {
  if (fd_ >= 0) {
    if (::lseek(fd_, 0, SEEK_SET) < 0) return fail("", errno);
    std::array<char, size_t{64} << 10> piece{};
    for (;;) {
      const ssize_t count = ::read(fd_, piece.data(), piece.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return fail("read back: ", errno);
      if (count == 0) break;
      out(std::string_view(piece.data(), static_cast<size_t>(count)));
    }
    (void)::close(fd_);
    fd_ = -1;
  }
  if (!held_.empty()) out(held_);
  held_.clear();
  held_.shrink_to_fit();
  return success();
}

std::string temporaryDirectory(const char* tmpdir) {
  if (tmpdir != nullptr && tmpdir[0] == '/') return tmpdir;
  return "/tmp";
}

int writeWhole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}
