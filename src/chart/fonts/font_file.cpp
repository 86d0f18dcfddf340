#include "chart/fonts/font_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <new>

#include "system_error.h"

namespace {

constexpr size_t kReadChunk = 1 << 16;

/// Closes the descriptor when the read is over, on every way out.
struct OpenFile {
  int fd;
  ~OpenFile() { ::close(fd); }
};

/// The rest of the open file's bytes.
Result<std::vector<uint8_t>> readToTheEnd(const OpenFile& file, const std::string& path) {
  std::vector<uint8_t> data;
  while (true) {
    size_t used = data.size();
    data.resize(used + kReadChunk);
    ssize_t count = ::read(file.fd, data.data() + used, kReadChunk);
    if (count < 0 && errno == EINTR) {
      data.resize(used);
      continue;
    }
    if (count < 0) {
      int number = errno;
      return Error{"Failed to read font file: read " + path + ": " + describeSystemError(number)};
    }
    data.resize(used + static_cast<size_t>(count));
    if (count == 0) {
      // The font stays loaded for the whole run: give back what doubling reserved beyond it.
      data.shrink_to_fit();
      return data;
    }
  }
}

}  // namespace

Result<std::vector<uint8_t>> readFontFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int number = errno;  // before the message's allocations can change it
    return Error{"Failed to open font file: open " + path + ": " + describeSystemError(number)};
  }
  OpenFile file{fd};
  try {
    return readToTheEnd(file, path);
  } catch (const std::bad_alloc&) {
    // What was read is released by now, so the text has room.
    return Error{"read font file " + path + ": out of memory"};
  }
}
