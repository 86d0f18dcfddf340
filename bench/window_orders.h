#pragma once
// The orders of windows that bench/log-shapes-bench writes logs of, one record per window: the
// windows 0 .. count - 1 in an order, or their multiples by a factor.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "bench_random.h"

struct WindowOrder {
  std::vector<int64_t> windows;  ///< 0 .. count - 1 in the order
  int64_t factor = 1;            ///< what each is multiplied by
};

/// The windows of an order, false for an unknown one.
inline bool windowOrder(const std::string& order, uint64_t count, WindowOrder& result) {
  std::vector<int64_t> windows(count);
  std::iota(windows.begin(), windows.end(), int64_t{0});
  int64_t factor = 1;
  if (order == "sorted") {
  } else if (order == "shuffled") {
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (uint64_t i = count; i > 1; --i) std::swap(windows[i - 1], windows[nextRandom(state) % i]);
  } else if (order == "descending") {
    std::reverse(windows.begin(), windows.end());
  } else if (order == "far-172933") {
    factor = 172'933;
  } else if (order == "far-351061") {
    factor = 351'061;
  } else if (order == "stride-2^27") {
    factor = int64_t{1} << 27;
  } else if (order == "halves") {
    // Every window lands between two stored ones: 0, n/2, n/4, 3n/4, ... (bit-reversed order).
    int bits = 0;
    while ((uint64_t{1} << bits) < count) ++bits;
    std::vector<int64_t> reversed;
    reversed.reserve(count);
    for (uint64_t i = 0; i < (uint64_t{1} << bits); ++i) {
      uint64_t r = 0;
      for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
      if (r < count) reversed.push_back(static_cast<int64_t>(r));
    }
    windows = std::move(reversed);
  } else {
    return false;
  }
  result.windows = std::move(windows);
  result.factor = factor;
  return true;
}
