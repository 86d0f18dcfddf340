#include "tally/log_chunk.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "tally/log_counter.h"

ChunkRules chunkRulesOf(const Tally& tally, const LineSink& out, size_t lineBytes) {
  return {.ticksPerWindow = tally.ticksPerWindow,
          .printsProgress = tally.printsProgress,
          .reports = static_cast<bool>(out),
          .keepsRestarts = tally.keepsRestarts,
          .lineBytes = lineBytes};
}

namespace {

/// The memory that the chunk's lines take.
size_t keptLineBytes(const LogChunk& chunk) {
  return chunk.lines.size() * sizeof(ChunkLine) + chunk.texts.size();
}

}  // namespace

void countChunk(const ChunkRules& rules, LogChunk& chunk, const ChunkBytes& read) {
  uint64_t at = chunk.start;
  chunk.countedEnd = chunk.start;
  LogReader reader{[&](char* into, size_t capacity) -> ReadOutcome {
    if (at == chunk.end) return {};
    // A line longer than the room for the chunk's lines is left to the stream too: a bad
    // tick's report would keep it whole.
    if (keptLineBytes(chunk) > rules.lineBytes ||
        at - chunk.countedEnd > std::max(rules.lineBytes, LogReader::kBufferSize)) {
      chunk.full = true;
      return {};
    }
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(capacity, chunk.end - at));
    const ReadOutcome got = read(into, wanted, at);
    if (got.count == 0) {
      chunk.failed = got.error != 0;
      return {};
    }
    at += got.count;
    if (const void* lineFeed = ::memrchr(into, '\n', got.count))
      chunk.countedEnd =
          at - got.count + static_cast<uint64_t>(static_cast<const char*>(lineFeed) - into) + 1;
    return {got.count, 0};
  }};

  Tally& tally = chunk.tally;
  tally.ticksPerWindow = rules.ticksPerWindow;
  tally.printsProgress = rules.printsProgress;
  tally.keepsRestarts = rules.keepsRestarts;
  tally.awaitingFirstRecord = true;
  // The first progress line is the first record's.
  tally.noteProgress = [&chunk, first = true](int64_t window, int64_t below) mutable {
    chunk.lines.push_back(
        {window, below, 0, first ? ChunkLine::Kind::firstProgress : ChunkLine::Kind::progress});
    first = false;
  };
  LineSink sink;
  if (rules.reports) {
    sink = [&chunk](std::string_view text) {
      chunk.lines.push_back({0, 0, text.size(), ChunkLine::Kind::text});
      chunk.texts.append(text);
    };
  }
  CountEnd end = countLog(reader, tally, sink);
  if (end.readError != 0 || end.failure) chunk.failed = true;
}

namespace {

/// The window offset and the current window where a chunk begins.
struct ChunkStart {
  int64_t curWindow = 0;
  int64_t windowOffset = 0;
};

/// Prints the chunk's lines and adds its counts to the tally, which holds those of the lines
/// before it (`at` the windows where it begins); gives the windows where the next line begins.
ChunkStart resolveChunk(LogChunk& chunk, Tally& tally, ChunkStart at, const LineSink& out) {
  const int64_t base = chunk.tally.restartBeforeRecords ? at.curWindow : at.windowOffset;
  // A progress line reads the count below from the tally: counts put aside are merged first.
  const bool printsProgress = std::any_of(chunk.lines.begin(), chunk.lines.end(), [](auto& line) {
    return line.kind != ChunkLine::Kind::text;
  });
  if (printsProgress && !tally.ppm.pending.empty()) mergePendingCounts(tally.ppm);
  size_t textStart = 0;
  for (const ChunkLine& line : chunk.lines) {
    if (line.kind == ChunkLine::Kind::text) {
      out(std::string_view(chunk.texts).substr(textStart, line.textLength));
      textStart += line.textLength;
      continue;
    }
    const int64_t window = wrappingAdd(base, line.window);
    if (line.kind == ChunkLine::Kind::firstProgress && window == at.curWindow) continue;
    printProgress(countOf(tally.ppm, wrappingAdd(window, -1)) + line.below, out);
  }
  takeTallyWindows(chunk.tally, [&](int64_t window, int64_t count) {
    deferredCountSlot(tally.ppm, wrappingAdd(base, window)) += count;
  });
  if (tally.keepsRestarts) {
    // A restart before the chunk's first record moved the offset to the window before it, if
    // the offset was not there already; the chunk's own restarts are relative to the base.
    if (chunk.tally.restartBeforeRecords && at.windowOffset != at.curWindow)
      noteRestartWindow(tally, at.curWindow);
    for (const int64_t window : takeRestartWindows(chunk.tally))
      noteRestartWindow(tally, wrappingAdd(base, window));
  }
  if (!chunk.tally.awaitingFirstRecord) at.curWindow = wrappingAdd(base, chunk.tally.curWindow);
  at.windowOffset = wrappingAdd(base, chunk.tally.windowOffset);
  return at;
}

}  // namespace

void resolveChunkHere(LogChunk& chunk, Tally& tally, const LineSink& out) {
  forgetCurrentWindow(tally);  // the counts move: no pointer into them is kept
  const ChunkStart at = resolveChunk(chunk, tally, {tally.curWindow, tally.windowOffset}, out);
  // Counts put aside while adding the chunk's: the progress lines after it read every count.
  if (tally.printsProgress && out && !tally.ppm.pending.empty()) mergePendingCounts(tally.ppm);
  resumeCounting(tally, at.curWindow, at.windowOffset);
}
