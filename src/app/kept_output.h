#pragma once
// What a log counted ahead of its turn prints (its bad-tick reports and progress lines), kept
// until its block's turn comes. Up to a bound the texts stay in memory; past it they go to a
// temporary file that has no name (it is gone with the process), so that a log of millions
// of progress lines or bad ticks costs disk, not memory.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "line_sink.h"

/// The memory that one log's kept texts may take before they go to the file.
inline constexpr size_t kKeptMemoryBytes = size_t{256} << 10;

class KeptOutput {
 public:
  /// Texts past `memoryBytes` go to a temporary file in `directory`.
  KeptOutput(std::string directory, size_t memoryBytes = kKeptMemoryBytes);
  ~KeptOutput();
  KeptOutput(const KeptOutput&) = delete;
  KeptOutput& operator=(const KeptOutput&) = delete;

  /// Keeps the text after those kept before. When the file cannot be made or written, nothing
  /// more is kept: failure() says why.
  void keep(std::string_view text);

  /// "<directory>: <reason>" for a file that could not be made or written; nothing while every
  /// text is kept.
  const std::optional<Error>& failure() const { return failure_; }

  /// Hands every text kept, in order, to `out`, in pieces that need not be the texts as kept;
  /// the memory and the file are given back. Fails with "<directory>: <reason>" when the file
  /// cannot be read back (after the pieces read before).
  Status replay(const LineSink& out);

 private:
  /// Writes the texts in memory to the file, made on first use.
  void spill();
  Status fail(const char* what, int error);

  std::string directory_;
  size_t memoryBytes_;
  std::string held_;  ///< the texts after those in the file
  int fd_ = -1;       ///< the file, once made
  std::optional<Error> failure_;
};

/// The directory for temporary files: TMPDIR when it names one (an absolute path), else /tmp.
std::string temporaryDirectory(const char* tmpdir);

/// write(2) until the whole text is written: 0, or the errno value of the write that failed.
int writeWhole(int fd, std::string_view text);
