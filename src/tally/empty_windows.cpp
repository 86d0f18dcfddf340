#include "tally/empty_windows.h"

#include <cstddef>

// Window numbers are apart by at most 2^64 - 1, which fits uint64_t but not int64_t: gaps and
// the windows within them are counted in unsigned arithmetic and converted back (two's
// complement), as the tally computes its windows.

namespace {

/// The number of windows strictly between two ascending windows.
uint64_t windowsBetween(int64_t below, int64_t above) {
  return static_cast<uint64_t>(above) - static_cast<uint64_t>(below) - 1;
}

}  // namespace

uint64_t countEmptyWindows(const Tally& tally) {
  if (tally.ppm.windows == 0) return 0;
  int64_t first = 0, last = 0;
  bool seen = false;
  forEachWindow(tally.ppm, [&](int64_t window, int64_t) {
    if (!seen) first = window;
    last = window;
    seen = true;
  });
  // Every window from the first to the last, less those that have records: the windows are
  // distinct, so there are at most span + 1 of them.
  return static_cast<uint64_t>(last) - static_cast<uint64_t>(first) - (tally.ppm.windows - 1);
}

std::vector<SeriesPoint> listTallyWithEmptyWindows(Tally& tally, const LineSink& out,
                                                   int64_t xOrigin, const ListedWindow& listed) {
  finishCounting(tally);
  std::vector<SeriesPoint> pts;
  // The run bounds the empty windows first; without that bound, memory runs out as it would
  // for a tally of that many windows.
  if (const uint64_t empty = countEmptyWindows(tally); empty < pts.max_size() - tally.ppm.windows)
    pts.reserve(static_cast<size_t>(tally.ppm.windows + empty));
  bool seen = false;
  int64_t previous = 0;
  takeTallyWindows(tally, [&](int64_t window, int64_t count) {
    if (seen) {
      for (uint64_t k = 1; k <= windowsBetween(previous, window); ++k) {
        const auto empty = static_cast<int64_t>(static_cast<uint64_t>(previous) + k);
        printListingLine(out, empty, 0);
        pts.push_back({offsetFromOrigin(empty, xOrigin), 0});
        if (listed) listed(empty, 0);
      }
    }
    printListingLine(out, window, count);
    pts.push_back({offsetFromOrigin(window, xOrigin), static_cast<double>(count)});
    if (listed) listed(window, count);
    previous = window;
    seen = true;
  });
  return pts;
}
