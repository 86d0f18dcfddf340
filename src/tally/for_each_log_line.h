#pragma once
// For the tests and fuzz targets of the log reader: the plain loop that reads a log to its
// end, one line at a time. Not part of the tool.

#include <string_view>

#include "tally/log_reader.h"

/// Hands each complete line of the log to `onLine` in turn, with its line feed (valid only
/// during the call), and returns how the input ended: its end, or the read failure.
template <class OnLine>
LogLine forEachLogLine(LogReader& reader, OnLine&& onLine) {
  for (;;) {
    LogLine line = readLogLine(reader);
    if (line.kind != LogLineKind::line) return line;
    onLine(line.text);
  }
}
