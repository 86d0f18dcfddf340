#pragma once
// A file created for writing, closed on every way out, and written through a fixed buffer.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "error.h"

/// An open file descriptor, closed when it goes out of scope unless closed already.
struct OutputFile {
  int fd = -1;
  std::string name;  ///< as the error texts give it

  OutputFile() = default;
  OutputFile(int descriptor, std::string fileName) : fd(descriptor), name(std::move(fileName)) {}
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();
};

/// Creates or truncates the file for reading and writing, new files with mode 0666 (less the
/// file-creation mask); "open NAME: reason" on failure. A FIFO is opened for writing only, and
/// fails with "no such device or address" when it has no reader.
Result<OutputFile> createOutputFile(const std::string& name);

/// Closes the file; "close NAME: reason" on failure. The descriptor is gone either way.
Status closeOutputFile(OutputFile& file);

inline constexpr size_t kOutputBufferSize = 4096;

/// Bytes reach the file only in whole buffers (and the rest at a flush), one write each.
struct BufferedOutput {
  OutputFile& file;
  std::array<uint8_t, kOutputBufferSize> buffer{};
  size_t used = 0;
};

/// "write NAME: reason"; a write that the system takes only part of is continued with the rest
/// until it fails.
Status put(BufferedOutput& out, std::span<const uint8_t> bytes);
Status flush(BufferedOutput& out);
