// Writes the replay logs of bench/log-shapes-bench: logs of one record per window in a given
// order of windows, and logs of about a given size made of one kind of line. The same
// arguments give the same file.
//
//   shape_log_writer OUTPUT windows ORDER COUNT    ORDER: sorted, shuffled, descending,
//                                                  far-172933, far-351061, stride-2^27,
//                                                  halves
//   shape_log_writer OUTPUT lines KIND BYTES       KIND: records, empty, no-comma, start,
//                                                  bad-tick

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "window_orders.h"

namespace {

constexpr int64_t kMinute = 60'000'000'000;

/// One record per window, the windows 0 .. count - 1 (or their multiples by a factor) in the
/// given order. Multiples are reached through restarts: each record's tick is the step from
/// the window of the record before it, and a restart follows it.
bool writeWindows(std::FILE* file, const std::string& order, uint64_t count) {
  WindowOrder shape;
  if (!windowOrder(order, count, shape)) return false;
  const std::vector<int64_t>& windows = shape.windows;
  const int64_t factor = shape.factor;
  if (factor == 1) {
    for (int64_t w : windows) std::fprintf(file, "%" PRId64 ",r\n", w * kMinute);
    return true;
  }
  // Windows far apart: each record one step of `factor` windows above the last, through a
  // restart after every record (the offset becomes the record's window).
  int64_t previous = 0;
  for (int64_t w : windows) {
    int64_t target = w * factor;
    int64_t minutes = target - previous;
    std::fprintf(file, "%" PRId64 "0000000000,r\nSTART,\n", minutes * 6);
    previous = target;
  }
  return true;
}

bool writeLines(std::FILE* file, const std::string& kind, uint64_t bytes) {
  const char* line = nullptr;
  if (kind == "records")
    line = "0,x\n";
  else if (kind == "empty")
    line = "\n";
  else if (kind == "no-comma")
    line = "xyz\n";
  else if (kind == "start")
    line = "START,\n";
  else if (kind == "bad-tick")
    line = "x,\n";
  else
    return false;
  size_t length = std::strlen(line);
  std::string block;
  while (block.size() + length <= (1 << 20)) block += line;
  uint64_t written = 0;
  while (written + block.size() <= bytes) {
    std::fwrite(block.data(), 1, block.size(), file);
    written += block.size();
  }
  for (; written + length <= bytes; written += length) std::fwrite(line, 1, length, file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s OUTPUT windows|lines ORDER|KIND COUNT|BYTES\n", argv[0]);
    return 1;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> buffer(1 << 20);
  std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
  uint64_t amount = std::strtoull(argv[4], nullptr, 10);
  bool known = std::strcmp(argv[2], "windows") == 0 ? writeWindows(file, argv[3], amount)
               : std::strcmp(argv[2], "lines") == 0 ? writeLines(file, argv[3], amount)
                                                    : false;
  if (!known) {
    std::fprintf(stderr, "%s: unknown shape %s %s\n", argv[0], argv[2], argv[3]);
    return 1;
  }
  if (std::fclose(file) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
