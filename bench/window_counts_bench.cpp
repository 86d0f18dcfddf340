// Times the window structure alone on the orders of bench/log-shapes-bench: one new window at
// a time with the count of the one below it (what the tally does for a record in a new
// window while progress lines are read), or put aside where it is below the last one (what it
// does when none is), then the listing into points (what the chart is given). Prints
// nanoseconds a window for each order, so that a change to the structure can be measured
// without the rest of a run.
//
//   window_counts_bench COUNT [ORDER...]     ORDER as for shape_log_writer (all by default)

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "series_point.h"
#include "tally/window_counts.h"
#include "window_orders.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COUNT [ORDER...]\n", argv[0]);
    return 1;
  }
  uint64_t count = std::strtoull(argv[1], nullptr, 10);
  std::vector<std::string> orders(argv + 2, argv + argc);
  if (orders.empty())
    orders = {"sorted",     "shuffled",   "descending", "halves",
              "far-172933", "far-351061", "stride-2^27"};
  using Clock = std::chrono::steady_clock;
  auto nsPerWindow = [&](Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count() / static_cast<double>(count);
  };
  for (const std::string& order : orders) {
    WindowOrder shape;
    if (!windowOrder(order, count, shape)) {
      std::fprintf(stderr, "%s: unknown order %s\n", argv[0], order.c_str());
      return 1;
    }
    for (int64_t& w : shape.windows) w *= shape.factor;
    for (bool deferred : {false, true}) {
      int64_t belowSum = 0;
      std::vector<SeriesPoint> points;
      auto start = Clock::now();
      WindowCounts counts;
      for (int64_t window : shape.windows) {
        int64_t below = 0;
        if (deferred) {
          ++deferredCountSlot(counts, window);
        } else {
          ++countSlot(counts, window, below);
          belowSum += below;
        }
      }
      mergePendingCounts(counts);
      auto merged = Clock::now();
      points.reserve(counts.windows);
      takeWindows(counts, [&](int64_t window, int64_t c) {
        points.push_back({static_cast<double>(window), static_cast<double>(c)});
      });
      auto listed = Clock::now();
      std::printf("%-12s %-8s count %6.1f ns  list %5.1f ns  (a window; %zu points, %lld below)\n",
                  order.c_str(), deferred ? "deferred" : "", nsPerWindow(merged - start),
                  nsPerWindow(listed - merged), points.size(), static_cast<long long>(belowSum));
    }
  }
  return 0;
}
