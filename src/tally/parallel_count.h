#pragma once
// Counts a plain log file on several threads, with the very output that counting it as one
// stream gives.
//
// The file is split at line feeds into chunks, one per worker, each counted on its own (see
// LogChunk); one pass over the chunks in order then resolves each in its place.
//
// A chunk that stops early at its bound is resolved up to the end of the lines it counted, and
// the file is counted as one stream from there. So is the rest of the file after the last line
// feed that the split saw (the unterminated last line, and whatever a writer has added since).

#include <cstddef>
#include <cstdint>

#include "line_sink.h"
#include "tally/log_counter.h"
#include "tally/log_input.h"
#include "tally/log_reader.h"
#include "tally/tally.h"
#include "tally/worker_pool.h"

struct ParallelCountSettings {
  /// Files with fewer bytes than this left to count are counted as one stream.
  uint64_t smallestFile = uint64_t{4} << 20;
  /// The bytes of a chunk, each then ending at the line feed after it; 0: the file's bytes
  /// split evenly between the workers.
  uint64_t chunkBytes = 0;
  /// The memory that one chunk may keep for the lines it would print.
  size_t eventBytes = size_t{256} << 10;
  /// The fewest bytes of lines per window, in the lines of the first read, that make the log
  /// worth counting in chunks (adding a window to the tally costs about as much as counting a
  /// kilobyte of lines).
  size_t bytesPerWindow = 1024;
};

/// As countLog, on the pool's workers when it has two or more, once the reader's first read
/// has found a plain log read straight from a regular file (`LogReader::directFd`) with at
/// least `smallestFile` bytes to go, and lines with no more windows than `bytesPerWindow`
/// allows. The reader's `noteDirectRead` is told the bytes that the
/// workers read, from this thread.
CountEnd countLogInParallel(LogReader& reader, Tally& tally, const LineSink& out, WorkerPool& pool,
                            const ParallelCountSettings& settings = {});

/// Makes the input count the lines of the members it decodes on the pool (LogInput::
/// countAheadOnPool) into the tally, printing to `out`, as the reader that reads it counts the
/// rest: the log's output is the same as if the reader had counted every line.
void countMembersInChunks(LogInput& input, Tally& tally, const LineSink& out,
                          const ParallelCountSettings& settings = {});
