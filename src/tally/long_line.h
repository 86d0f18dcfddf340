#pragma once
// A line longer than the reader's buffer, classified from its pieces as `classifyLine` would
// classify it whole, while only what its outcome needs is kept.
//
// A line's outcome is decided at its first comma: the first field before it (past the control
// characters that trimming removes) is "START", a tick, or neither. So nothing of a record or
// a restart is kept past its first field, and its payload may be of any length. A bad tick's
// report needs its whole trimmed line: that line is kept (in a SpillBuffer, in memory up to a
// bound and beyond it in a temporary file) up to its end, and so is a line without a comma yet,
// until a comma or its end decides it. With nowhere to report, nothing is kept at all.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "error.h"
#include "line_sink.h"
#include "tally/line_classifier.h"
#include "tally/spill_buffer.h"

class LongLine {
 public:
  /// `reportsWanted`: whether bad ticks are reported (an empty sink takes no reports).
  explicit LongLine(bool reportsWanted, size_t memoryBound = SpillBuffer::kMemoryBound)
      : reportsWanted_(reportsWanted), held_(memoryBound) {}

  /// The next piece of the line, in order, before its last; fails when a kept line cannot be
  /// kept (its temporary file).
  [[nodiscard]] Status add(std::string_view piece);

  /// The line's last piece, with its line feed: gives the line's outcome, a bad tick's report
  /// written to `out` first (in one text when it was kept in memory, else in pieces), and makes
  /// ready for the next line.
  [[nodiscard]] Result<LineOutcome> finish(std::string_view lastPiece, const LineSink& out);

  /// Forgets the line so far (one that the input ended inside of).
  void reset();

 private:
  enum class Phase {
    leading,  ///< in the control characters before the first field
    field,    ///< in the first field, no comma yet
    decided,  ///< past the first comma, the outcome known and nothing more to keep
    held,     ///< past the first comma of a bad tick's line, kept for its report
  };

  /// Takes the bytes of the line in order.
  Status take(std::string_view bytes);
  /// Skips control characters; gives the bytes from the first field on.
  std::string_view skipLeading(std::string_view bytes);
  /// Takes bytes of the first field up to its comma; gives the bytes from the comma on, or none.
  Status takeField(std::string_view bytes, std::string_view& rest);
  void addFieldByte(unsigned char byte);
  void decide();
  /// Follows where the trimmed line ends: after the last byte that trimming keeps.
  void followKeptEnd(std::string_view bytes);
  Status report(const LineSink& out);

  bool reportsWanted_;
  Phase phase_ = Phase::leading;
  bool pendingC1Lead_ = false;  ///< a 0xC2 ended the last piece while skipping controls
  LineOutcome outcome_{};

  // The first field as it comes: whether it can still be "START" or a tick, and the tick so far.
  uint64_t fieldLength_ = 0;
  bool mayBeRestart_ = true;
  bool mayBeTick_ = true;
  bool negative_ = false;
  bool digitSeen_ = false;
  unsigned significantDigits_ = 0;
  uint64_t magnitude_ = 0;

  // The kept line, from its first field on, and where trimming would end it.
  SpillBuffer held_;
  uint64_t keptEnd_ = 0;
  uint64_t keptEndBeforeLast_ = 0;  ///< keptEnd_ before the last kept byte, when that is 0xC2
  unsigned char lastByte_ = 0;
};
