#pragma once
// For the tests and fuzz targets of the log reader: the plain loop that reads a log to its
// end, one line at a time. Not part of the tool.

#include <string>
#include <string_view>

#include "tally/log_reader.h"

/// Hands each complete line of the log to `onLine` in turn, with its line feed (valid only
/// during the call; a line longer than the buffer joined from its pieces), and returns how the
/// input ended: its end, or the read failure.
template <class OnLine>
LogLine forEachLogLine(LogReader& reader, OnLine&& onLine) {
  std::string longLine;
  for (;;) {
    LogLine line = readLogLine(reader);
    if (line.kind == LogLineKind::piece) {
      longLine.append(line.text);
      continue;
    }
    if (line.kind == LogLineKind::lastPiece) {
      longLine.append(line.text);
      onLine(std::string_view(longLine));
      longLine.clear();
      continue;
    }
    if (line.kind != LogLineKind::line) return line;
    onLine(line.text);
  }
}
