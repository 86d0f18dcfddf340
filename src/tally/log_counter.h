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
// tally's operations, with the same outcome as reading it with `readLogLine`.

#include "line_sink.h"
#include "tally/log_reader.h"
#include "tally/tally.h"

/// Counts every complete line in the reader's buffer from `position` on, reading nothing, and
/// moves `position` past the last of them.
void countBufferedLines(LogReader& reader, Tally& tally, const LineSink& out);

/// Reads and counts every complete line of the log; gives 0 at the end of the file, or the
/// errno value of the failed read that ended the input (after counting the lines before it).
/// At the end of the file the counting is finished (finishCounting).
[[nodiscard]] int countLog(LogReader& reader, Tally& tally, const LineSink& out);
