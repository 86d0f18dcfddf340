#pragma once
// A piece of a log counted on its own, beside the others, and then put in its place.
//
// A chunk begins at the start of a line and cannot know the windows before it: its windows
// depend on one base (the window offset in force where it begins, or, when a restart comes
// before its first record, the window of the last record before it), so it keeps its counts by
// window relative to that base, the lines it would print in order (progress lines with the
// count so far, within the chunk, of the window below; bad-tick reports as they stand) and its
// first and last window. Once every line before the chunk has been counted, the base is known:
// resolving the chunk then prints its lines (a progress line adds what the window below held
// before; the first record's line prints only when its window is not the window of the record
// before it) and adds its counts to the tally.
//
// A chunk whose lines to print pass a bound (windows in no order print a line for nearly every
// record), or that meets a line longer than that bound, stops reading: what it counted ends at
// the last line feed it read.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "line_sink.h"
#include "tally/log_reader.h"
#include "tally/tally.h"

/// A line that a chunk would print: a progress line (of its first record, which prints only
/// when that record enters a new window, or of a later record), or a text as it stands (a
/// bad-tick report).
struct ChunkLine {
  enum class Kind : uint8_t { firstProgress, progress, text };
  int64_t window = 0;     ///< progress: the new window, from the chunk's base
  int64_t below = 0;      ///< progress: the chunk's own count so far of the window below it
  size_t textLength = 0;  ///< text: its bytes, next in the chunk's texts
  Kind kind = Kind::text;
};

/// How the chunks of one log are counted: as its tally counts, and printing what its sink
/// takes.
struct ChunkRules {
  int64_t ticksPerWindow = kTicksPerWindow;
  bool printsProgress = true;
  bool reports = true;         ///< whether lines are printed at all
  bool keepsRestarts = false;  ///< whether the windows of restarts are kept
  size_t lineBytes = 0;        ///< the memory that one chunk may keep for the lines it would print
};

/// The rules for the chunks of the log that `tally` counts, printing to `out`.
ChunkRules chunkRulesOf(const Tally& tally, const LineSink& out, size_t lineBytes);

struct LogChunk {
  uint64_t start = 0;  ///< where it begins in the log, at the start of a line
  uint64_t end = 0;    ///< where its bytes end, just past a line feed (or as far as they go)
  Tally tally;         ///< its windows counted from its base
  std::deque<ChunkLine> lines;
  std::string texts;
  /// Its lines passed the bound, or a line the bound, so it stopped reading: what it counted
  /// ends at `countedEnd`.
  bool full = false;
  /// A read failed: nothing of it may be used.
  bool failed = false;
  uint64_t countedEnd = 0;  ///< just past the last line feed it read
};

/// Reads up to `capacity` bytes of a chunk, those at `at` in the log, into `into`: the count,
/// or at the end of its bytes nothing (error 0), or a failure (error not 0).
using ChunkBytes = std::function<ReadOutcome(char* into, size_t capacity, uint64_t at)>;

/// Counts the chunk's bytes from `start` up to `end` or the end of what `read` gives, with a
/// reader of its own over them.
void countChunk(const ChunkRules& rules, LogChunk& chunk, const ChunkBytes& read);

/// Prints the chunk's lines and adds its counts to the tally, which holds those of the lines
/// before it, where the tally's counting stands, and goes on counting after it. Throws
/// std::bad_alloc when no memory is left for the counts.
void resolveChunkHere(LogChunk& chunk, Tally& tally, const LineSink& out);
