#include "tally/spill_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "system_error.h"
#include "tally/positioned_read.h"

namespace {

/// Once spilled, the bytes go to the file in writes of this size, and come back in reads of it.
constexpr size_t kFileChunk = size_t{1} << 20;

/// The memory kept when emptied: what a line of a few buffers needs, not what the longest took.
constexpr size_t kReserveKept = size_t{64} << 10;

std::string temporaryDirectory() {
  const char* directory = std::getenv("TMPDIR");
  return directory != nullptr && directory[0] != '\0' ? directory : "/tmp";
}

/// A new file in `directory` that no name leads to, or -1 with errno set. O_TMPFILE makes it
/// without a name; where the file system lacks it, a unique name is made and removed at once.
int openUnlinkedFile(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string pattern = directory + "/ppm-line-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0 && ::unlink(name.data()) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

/// Writes all the bytes, continuing short writes; 0, or the errno value of the failure.
int writeAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = ::write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

SpillBuffer::~SpillBuffer() {
  if (fd_ >= 0) ::close(fd_);
}

Status SpillBuffer::append(std::string_view bytes) {
  if (fd_ < 0 && memory_.size() + bytes.size() > memoryBound_) {
    if (Status spilled = spill(); !spilled) return spilled;
  }
  memory_.append(bytes);
  if (fd_ >= 0 && memory_.size() >= kFileChunk) return flush();
  return success();
}

Status SpillBuffer::spill() {
  directory_ = temporaryDirectory();
  fd_ = openUnlinkedFile(directory_);
  if (fd_ < 0)
    return Error{"make a temporary file in " + directory_ + ": " + describeSystemError(errno)};
  if (Status flushed = flush(); !flushed) return flushed;
  // What stays in memory from now on is at most one write's worth.
  std::string().swap(memory_);
  memory_.reserve(kFileChunk);
  return success();
}

Status SpillBuffer::flush() {
  if (int error = writeAll(fd_, memory_.data(), memory_.size()); error != 0)
    return Error{"write a temporary file in " + directory_ + ": " + describeSystemError(error)};
  fileSize_ += memory_.size();
  memory_.clear();
  return success();
}

Status SpillBuffer::visit(uint64_t offset, uint64_t count,
                          const std::function<void(std::string_view)>& visit) {
  if (fd_ < 0) {
    visit(
        std::string_view(memory_).substr(static_cast<size_t>(offset), static_cast<size_t>(count)));
    return success();
  }
  if (Status flushed = flush(); !flushed) return flushed;
  std::string chunk(static_cast<size_t>(std::min<uint64_t>(count, kFileChunk)), '\0');
  while (count > 0) {
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(count, chunk.size()));
    const ssize_t got = readAt(fd_, chunk.data(), wanted, offset);
    if (got <= 0) {
      int error = got < 0 ? errno : EIO;
      return Error{"read a temporary file in " + directory_ + ": " + describeSystemError(error)};
    }
    auto taken = static_cast<size_t>(got);
    visit(std::string_view(chunk.data(), taken));
    offset += taken;
    count -= taken;
  }
  return success();
}

void SpillBuffer::clear() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  fileSize_ = 0;
  memory_.clear();
  if (memory_.capacity() > kReserveKept) std::string().swap(memory_);
}
