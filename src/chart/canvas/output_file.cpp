#include "chart/canvas/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "system_error.h"

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), name(std::move(other.name)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
    name = std::move(other.name);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd >= 0) ::close(fd);  // an earlier failure is already the result
}

namespace {

/// A FIFO opened for reading and writing never reports a missing reader: the tool would be its
/// own reader, and a chart larger than the pipe would wait forever. Opened for writing only and
/// without waiting, it fails with ENXIO when nobody reads; once open, writes wait for the
/// reader as usual.
int openFifoForWriting(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

Result<OutputFile> createOutputFile(const std::string& name) {
  struct stat status {};
  const bool fifo = ::stat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
  const int fd = fifo ? openFifoForWriting(name)
                      : ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;  // before the message's allocations can touch it
    return Error{"open " + name + ": " + describeSystemError(error)};
  }
  return OutputFile(fd, name);
}

Status closeOutputFile(OutputFile& file) {
  const int fd = std::exchange(file.fd, -1);
  if (fd >= 0 && ::close(fd) != 0) {
    const int error = errno;
    return Error{"close " + file.name + ": " + describeSystemError(error)};
  }
  return success();
}

namespace {

/// A write that takes only part (a file-size limit, a full disk, a signal) is continued with
/// the rest, until the system takes it all or says why not.
Status writeAll(OutputFile& file, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(file.fd, data, size);
    if (written < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      return Error{"write " + file.name + ": " + describeSystemError(error)};
    }
    if (written == 0) return Error{"write " + file.name + ": nothing written"};
    data += written;
    size -= static_cast<size_t>(written);
  }
  return success();
}

}  // namespace

Status put(BufferedOutput& out, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), out.buffer.size() - out.used);
    std::copy_n(bytes.begin(), n, out.buffer.begin() + out.used);
    out.used += n;
    bytes = bytes.subspan(n);
    if (out.used == out.buffer.size()) {
      out.used = 0;
      if (Status s = writeAll(out.file, out.buffer.data(), out.buffer.size()); !s) return s;
    }
  }
  return success();
}

Status flush(BufferedOutput& out) {
  if (out.used == 0) return success();
  const size_t n = std::exchange(out.used, 0);
  return writeAll(out.file, out.buffer.data(), n);
}
