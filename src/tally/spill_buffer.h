#pragma once
// Bytes appended piece after piece, kept in memory up to a bound and beyond it in an unlinked
// temporary file, so that how many of them can be kept depends on the disk, not on memory.
// The file is made in $TMPDIR (else /tmp), readable by its owner only, and never has a name
// that another process could open: it goes with its descriptor.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "error.h"

class SpillBuffer {
 public:
  /// The bytes kept in memory before the rest goes to the temporary file.
  static constexpr size_t kMemoryBound = size_t{16} << 20;

  explicit SpillBuffer(size_t memoryBound = kMemoryBound) : memoryBound_(memoryBound) {}
  ~SpillBuffer();
  SpillBuffer(const SpillBuffer&) = delete;
  SpillBuffer& operator=(const SpillBuffer&) = delete;

  /// Adds the bytes at the end; fails when the temporary file cannot be made or written.
  [[nodiscard]] Status append(std::string_view bytes);

  uint64_t size() const { return fileSize_ + memory_.size(); }

  /// Whether all the bytes are in memory, as `inMemory()`.
  bool isInMemory() const { return fd_ < 0; }
  std::string_view inMemory() const { return memory_; }

  /// Hands the `count` bytes from `offset` on (within `size()`) to `visit`, in order, in one or
  /// more pieces; fails when the temporary file cannot be read back.
  [[nodiscard]] Status visit(uint64_t offset, uint64_t count,
                             const std::function<void(std::string_view)>& visit);

  /// Empties the buffer, giving back the file and the memory beyond a small reserve.
  void clear();

 private:
  Status spill();
  Status flush();

  size_t memoryBound_;
  std::string memory_;     ///< all the bytes, or once spilled, those not yet written to the file
  int fd_ = -1;            ///< the temporary file, once the bytes outgrew memory
  uint64_t fileSize_ = 0;  ///< the bytes written to it
  std::string directory_;  ///< where it was made, for the messages
};
