#include "tally/log_counter.h"

#include <bit>
#include <cstdint>
#include <string_view>

#include "tally/buffer_scan.h"
#include "tally/line_classifier.h"
#include "tally/long_line.h"

namespace {

/// A classified line as the run takes it.
void countOutcome(LineOutcome outcome, Tally& tally, const LineSink& out) {
  if (outcome.kind == LineKind::restart) rebase(tally);
  if (outcome.kind == LineKind::record) countRecord(tally, outcome.tick, out);
}

/// One line as the run would take it from `readLogLine`.
void countLine(std::string_view line, Tally& tally, const LineSink& out) {
  countOutcome(classifyLine(line, out), tally, out);
}

/// Whether a line that starts with this byte is either without a comma or a bad tick: a
/// printable byte, which trimming leaves in place, that starts neither a tick (a digit or a
/// sign) nor "START".
bool startsNoRecord(char first) {
  const auto byte = static_cast<unsigned char>(first);
  return byte >= 0x20 && byte < 0x7F && (byte < '0' || byte > '9') && byte != '+' && byte != '-' &&
         byte != 'S';
}

/// Calls `countOneLine(lineEnd)` for every line of `bytes` that ends before `end`, in order,
/// with `lineStart` at its first byte; empty lines, which hold nothing, are skipped together.
/// Afterwards `lineStart` is the start of the partial line after the last line feed. The scan
/// loads whole 64-byte blocks (see below).
template <typename CountOneLine>
void forEachLine(const char* bytes, size_t end, size_t& lineStart, CountOneLine&& countOneLine) {
  // Whether the byte before the block ends a line (the first block starts one).
  uint64_t lineEndBefore = 1;
  for (size_t block = lineStart; block < end; block += 64) {
    uint64_t lineFeeds = buffer_scan::lineFeedMask(bytes + block);
    if (end - block < 64) lineFeeds &= (uint64_t{1} << (end - block)) - 1;
    // Empty lines (a line feed right after a line end) hold nothing: skipped together, each
    // line after them starting past the last line feed before it.
    uint64_t emptyLines = lineFeeds & ((lineFeeds << 1) | lineEndBefore);
    lineEndBefore = lineFeeds >> 63;
    if (emptyLines == 0) {
      for (; lineFeeds != 0; lineFeeds &= lineFeeds - 1)
        countOneLine(block + static_cast<size_t>(std::countr_zero(lineFeeds)) + 1);
      continue;
    }
    const uint64_t allLineFeeds = lineFeeds;
    for (lineFeeds &= ~emptyLines; lineFeeds != 0; lineFeeds &= lineFeeds - 1) {
      auto bit = static_cast<unsigned>(std::countr_zero(lineFeeds));
      if (uint64_t before = allLineFeeds & ((uint64_t{1} << bit) - 1); before != 0)
        lineStart = block + 64 - static_cast<size_t>(std::countl_zero(before));
      countOneLine(block + bit + 1);
    }
    lineStart = block + 64 - static_cast<size_t>(std::countl_zero(allLineFeeds));
  }
}

}  // namespace

// The scans load whole 64-byte blocks, and bytes around a line start: the buffer's padding
// keeps those loads inside it.
void countBufferedLines(LogReader& reader, Tally& tally, const LineSink& out) {
  const char* bytes = reader.buffer.data();
  size_t lineStart = reader.position;
  const size_t end = reader.end;
  // The current window's range of ticks, kept in registers, and its records counted here
  // until another line needs the tally.
  uint64_t firstTick = tally.curFirstTick, tickSpan = tally.curTickSpan;
  TickPrefixRange prefix = tally.curPrefix;
  int64_t counted = 0;
  // Without anywhere to report bad ticks, a line that can only be one is as good as read.
  const bool reportsGoNowhere = !out;
  auto reloadWindow = [&] {
    firstTick = tally.curFirstTick;
    tickSpan = tally.curTickSpan;
    prefix = tally.curPrefix;
  };
  // Inlined by hand: g++ 12 otherwise makes it a call for every line (some 7% of a plain log).
  auto countOneLine = [&](size_t lineEnd) __attribute__((always_inline)) {
    const char* line = bytes + lineStart;
    const size_t length = lineEnd - lineStart;
    lineStart = lineEnd;
    // A tick whose whole seconds lie inside the window needs no conversion: its leading
    // digits compare as one number.
    unsigned digits = buffer_scan::leadingDigits(line);
    if (digits == prefix.digits && line[digits] == ',' &&
        buffer_scan::leadingBytes(line, digits - 9) - prefix.low <= prefix.span) {
      ++counted;
      return;
    }
    if (uint64_t tick; buffer_scan::plainTickOf(line, digits, tick)) {
      if (tick - firstTick < tickSpan) {
        ++counted;
        return;
      }
    } else if ((reportsGoNowhere && startsNoRecord(line[0])) ||
               !buffer_scan::holdsComma(line, length)) {
      return;  // no record, and no report: no first field, or a report that goes nowhere
    } else if (buffer_scan::startsRestart(line)) {
      if (counted != 0) countRecordsInCurrentWindow(tally, counted);
      counted = 0;
      rebase(tally);
      reloadWindow();
      return;
    }
    if (counted != 0) countRecordsInCurrentWindow(tally, counted);
    counted = 0;
    countLine(std::string_view(line, length), tally, out);
    reloadWindow();
  };
  forEachLine(bytes, end, lineStart, countOneLine);
  if (counted != 0) countRecordsInCurrentWindow(tally, counted);
  reader.position = lineStart;
}

namespace {

/// Takes a line longer than the buffer from its first piece, `line`, on, and counts it at its
/// last piece; `line` is then that last piece, or the end of the input or the failure that came
/// in its place. Not inlined: kept out of the way of the loop that counts the common lines.
[[gnu::noinline]] Status countLongLine(LogReader& reader, LogLine& line, LongLine& longLine,
                                       Tally& tally, const LineSink& out) {
  for (; line.kind == LogLineKind::piece; line = readLogLineAfterRefill(reader)) {
    if (Status added = longLine.add(line.text); !added) return added;
  }
  if (line.kind != LogLineKind::lastPiece) return success();
  Result<LineOutcome> outcome = longLine.finish(line.text, out);
  if (!outcome) return outcome.error();
  countOutcome(*outcome, tally, out);
  return success();
}

}  // namespace

CountEnd countLog(LogReader& reader, Tally& tally, const LineSink& out) {
  LongLine longLine(static_cast<bool>(out));
  for (;;) {
    countBufferedLines(reader, tally, out);
    // The buffer holds no complete line now: refill it, and scan on from the partial line.
    // A line as long as the buffer, and the end, come one at a time.
    if (refillBuffer(reader)) continue;
    LogLine line = readLogLineAfterRefill(reader);
    if (line.kind == LogLineKind::piece) {
      if (Status counted = countLongLine(reader, line, longLine, tally, out); !counted)
        return {0, counted.error()};
      if (line.kind == LogLineKind::lastPiece) continue;
    }
    // A refill that read nothing leaves the end of the input or a failure.
    if (line.kind == LogLineKind::readFailure) return {line.error};
    finishCounting(tally);
    return {};
  }
}
