#pragma once
// What a log counted ahead of its turn prints (its bad-tick reports and progress lines), kept
// until its block's turn comes; and the counts of --counts until the last log is listed. Up to
// a bound the texts stay in memory; past it they go to a temporary file that has no name (a
// SpillBuffer), so that a log of millions of progress lines or bad ticks costs disk, not memory.

#include <cstddef>
#include <optional>
#include <string_view>

#include "error.h"
#include "line_sink.h"
#include "tally/spill_buffer.h"

/// The memory that one log's kept texts may take before they go to the file.
inline constexpr size_t kKeptMemoryBytes = size_t{256} << 10;

class KeptOutput {
 public:
  explicit KeptOutput(size_t memoryBytes = kKeptMemoryBytes) : texts_(memoryBytes) {}

  /// Keeps the text after those kept before. When the file cannot be made or written, nothing
  /// more is kept: failure() says why.
  void keep(std::string_view text);

  /// Why the texts could not all be kept; nothing while every text is kept.
  const std::optional<Error>& failure() const { return failure_; }

  /// Hands every text kept, in order, to `out`, in pieces that need not be the texts as kept;
  /// the memory and the file are given back. Fails when the file cannot be read back (after
  /// the pieces read before).
  Status replay(const LineSink& out);

 private:
  SpillBuffer texts_;
  std::optional<Error> failure_;
};
