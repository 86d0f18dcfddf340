#pragma once
// A read source for the tests and fuzz targets of the log reader: it hands out a log in reads
// of the sizes given, so that the buffer's refills fall wherever a case needs them. Not part
// of the tool.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tally/log_reader.h"

/// Hands out `log` in reads of the `sizes` given, in turn (0: as much as the buffer takes),
/// then ends with the end of the file or, with `endsInFailure`, a failure with EIO.
struct ChunkedSource {
  std::string log;
  std::vector<size_t> sizes;
  bool endsInFailure = false;
  size_t position = 0, nextSize = 0;

  ReadOutcome operator()(char* into, size_t capacity) {
    if (position == log.size()) return {0, endsInFailure ? EIO : 0};
    size_t size = sizes[nextSize++ % sizes.size()];
    if (size == 0 || size > capacity) size = capacity;
    size = std::min(size, log.size() - position);
    std::memcpy(into, log.data() + position, size);
    position += size;
    return {size, 0};
  }
};
