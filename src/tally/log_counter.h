#pragma once
// Counts a whole replay log: reads it to its end, classifies every line and hands restarts and
// records to the tally, with the bad-tick reports and progress lines in the order of the lines.
//
// This is the loop that runs over logs of many gigabytes, so it works on each filled buffer at
// once: one pass finds all its line feeds, and a plain record line ("digits, comma") whose tick
// falls into the current window is counted in place (most by their leading digits alone, see
// `TickPrefixRange`). Empty lines, lines without a comma and lines that start with "START,"
// are decided in the same pass. Every other line (lines to trim, bad ticks, other windows,
// lines across a refill or longer than the buffer) goes through `classifyLine` and the
// tally's operations, with the same outcome as reading it with `readLogLine`. A line longer
// than the buffer is classified from its pieces (`LongLine`), so that a record's payload is
// never kept, whatever its length.

#include <optional>

#include "error.h"
#include "line_sink.h"
#include "tally/log_reader.h"
#include "tally/tally.h"

/// How the counting of a log ended.
struct [[nodiscard]] CountEnd {
  /// The errno value of the failed read that ended the input, or 0 at the end of the file.
  int readError = 0;
  /// Or: a bad tick's long line could not be kept for its report (its temporary file).
  std::optional<Error> failure{};
};

/// Counts every complete line in the reader's buffer from `position` on, reading nothing, and
/// moves `position` past the last of them.
void countBufferedLines(LogReader& reader, Tally& tally, const LineSink& out);

/// Reads and counts every complete line of the log, up to the end of the file or the failed
/// read that ended the input (after counting the lines before it). At the end of the file the
/// counting is finished (finishCounting).
CountEnd countLog(LogReader& reader, Tally& tally, const LineSink& out);
