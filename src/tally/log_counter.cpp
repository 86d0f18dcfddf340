#include "tally/log_counter.h"

#include <bit>
#include <cstdint>
#include <string_view>

#include "tally/buffer_scan.h"
#include "tally/line_classifier.h"

namespace {

/// One line as the run would take it from `readLogLine`.
void countLine(std::string_view line, Tally& tally, const LineSink& out) {
  LineOutcome outcome = classifyLine(line, out);
  if (outcome.kind == LineKind::restart) rebase(tally);
  if (outcome.kind == LineKind::record) countRecord(tally, outcome.tick, out);
}

/// Counts every complete line in the reader's buffer from `position` on, and moves `position`
/// past the last of them. One pass finds the line feeds of the whole buffer and the start of
/// every line that is not empty; the lines are then taken from their starts, so that the loop's
/// branches follow the lines and not where they fall in the 64-byte blocks. The scans load whole
/// 64-byte blocks, and bytes around a line start: the buffer's padding keeps those loads inside
/// it.
void countBufferedLines(LogReader& reader, Tally& tally, const LineSink& out) {
  constexpr size_t kMostBytes = LogReader::kLineRoom + LogReader::kBufferSize;
  static_assert(kMostBytes + 64 <= UINT16_MAX, "line starts are kept in 16 bits");
  const char* bytes = reader.buffer.data();
  const size_t begin = reader.position;
  const size_t end = reader.end;
  if (begin >= end) return;

  // The line feeds, 64 bytes a mask; none past the end.
  const size_t blocks = (end - begin + 63) / 64;
  uint64_t masks[(kMostBytes + 63) / 64];
  buffer_scan::lineFeedMasks(bytes + begin, blocks, masks);
  if (size_t tail = (end - begin) % 64; tail != 0) masks[blocks - 1] &= (uint64_t{1} << tail) - 1;

  // The line starts: bytes that are no line feed, after one (or at `begin`). Four are written
  // for every block whatever it holds (most hold one or two), the count moving on only past
  // those there are: no branch on how many there are, up to four.
  uint16_t starts[kMostBytes / 2 + 1 + 4];
  size_t lines = 0;
  size_t pastLastLineFeed = begin;
  uint64_t lineEndBefore = 1;  // whether the byte before the block ends a line
  for (size_t block = 0; block < blocks; ++block) {
    const uint64_t lineFeeds = masks[block];
    uint64_t startBits = ~lineFeeds & ((lineFeeds << 1) | lineEndBefore);
    lineEndBefore = lineFeeds >> 63;
    const size_t base = begin + 64 * block;
    if (lineFeeds != 0)
      pastLastLineFeed = base + 64 - static_cast<size_t>(std::countl_zero(lineFeeds));
    const uint64_t second = startBits & (startBits - 1);
    const uint64_t third = second & (second - 1);
    const uint64_t fourth = third & (third - 1);
    uint16_t* at = starts + lines;
    at[0] = static_cast<uint16_t>(base + static_cast<size_t>(std::countr_zero(startBits)));
    at[1] = static_cast<uint16_t>(base + static_cast<size_t>(std::countr_zero(second)));
    at[2] = static_cast<uint16_t>(base + static_cast<size_t>(std::countr_zero(third)));
    at[3] = static_cast<uint16_t>(base + static_cast<size_t>(std::countr_zero(fourth)));
    lines +=
        size_t{startBits != 0} + size_t{second != 0} + size_t{third != 0} + size_t{fourth != 0};
    for (uint64_t more = fourth & (fourth - 1); more != 0; more &= more - 1)
      starts[lines++] = static_cast<uint16_t>(base + static_cast<size_t>(std::countr_zero(more)));
  }
  // The start after the last line feed, if any, is that of a partial line (or past the end).
  if (lines != 0 && starts[lines - 1] >= pastLastLineFeed) --lines;

  // The end of the line that starts at `start`, past its line feed.
  auto lineEndAfter = [&](size_t start) {
    size_t block = (start - begin) / 64;
    uint64_t rest = masks[block] & (~uint64_t{0} << ((start - begin) % 64));
    while (rest == 0) rest = masks[++block];
    return begin + 64 * block + static_cast<size_t>(std::countr_zero(rest)) + 1;
  };

  // The current window's range of ticks, kept in registers, and its records counted here
  // until another line needs the tally.
  uint64_t firstTick = tally.curFirstTick, tickSpan = tally.curTickSpan;
  TickPrefixRange prefix = tally.curPrefix;
  unsigned prefixShift = 0;  // of the 8 bytes at a line start to their first digits - 9
  int64_t counted = 0;
  auto reloadWindow = [&] {
    firstTick = tally.curFirstTick;
    tickSpan = tally.curTickSpan;
    prefix = tally.curPrefix;
    prefixShift = prefix.digits <= 15 ? 64 - 8 * (prefix.digits - 9) : 0;
  };
  reloadWindow();
  // A line that the prefix test did not count.
  auto countOtherLine = [&](size_t lineStart, unsigned digits) {
    const char* line = bytes + lineStart;
    const size_t length = lineEndAfter(lineStart) - lineStart;
    if (uint64_t tick; buffer_scan::plainTickOf(line, digits, tick)) {
      if (tick - firstTick < tickSpan) {
        ++counted;
        return;
      }
    } else if (!buffer_scan::holdsComma(line, length)) {
      return;  // no first field: no record, nothing to report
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
  for (size_t i = 0; i < lines; ++i) {
    const char* line = bytes + starts[i];
    // A tick whose whole seconds lie inside the window needs no conversion: its leading
    // digits compare as one number.
    unsigned digits = buffer_scan::leadingDigits(line);
    if (digits == prefix.digits && line[digits] == ',' &&
        (__builtin_bswap64(decimal_digits::loadEightBytes(line)) >> prefixShift) - prefix.low <=
            prefix.span) {
      ++counted;
      continue;
    }
    countOtherLine(starts[i], digits);
  }
  if (counted != 0) countRecordsInCurrentWindow(tally, counted);
  reader.position = pastLastLineFeed;
}

}  // namespace

int countLog(LogReader& reader, Tally& tally, const LineSink& out) {
  for (;;) {
    countBufferedLines(reader, tally, out);
    // The buffer holds no complete line now: refill it, and scan on from the partial line.
    // A line as long as the buffer, and the end, come one at a time.
    if (refillBuffer(reader)) continue;
    LogLine line = readLogLineAfterRefill(reader);
    if (line.kind == LogLineKind::endOfInput) return 0;
    if (line.kind == LogLineKind::readFailure) return line.error;
    countLine(line.text, tally, out);
  }
}
