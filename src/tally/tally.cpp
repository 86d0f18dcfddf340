#include "tally/tally.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

// Window arithmetic wraps: `windowOffset` plus a minute count, and the window one below a
// given one, are computed in unsigned 64-bit arithmetic and converted back (two's complement),
// so no log, however many restarts or however extreme its ticks, can overflow a signed
// integer. Real logs stay many orders of magnitude away from the wrap.

namespace {

int64_t countOf(const Tally& tally, int64_t window) {
  auto entry = tally.ppm.find(window);
  return entry == tally.ppm.end() ? 0 : entry->second;
}

/// The most bytes that a signed 64-bit number takes in decimal, its sign included.
constexpr size_t kMaxNumberLength = 20;

/// Writes the decimal form of the value at `at`, which has room for kMaxNumberLength bytes.
char* appendNumber(char* at, int64_t value) {
  return std::to_chars(at, at + kMaxNumberLength, value).ptr;
}

}  // namespace

void rebase(Tally& tally) { tally.windowOffset = tally.curWindow; }

void countRecordInNewWindow(Tally& tally, int64_t window, const LineSink& out) {
  // Entering a window: the progress line gives the count of the window one below it.
  if (window != tally.curWindow) {
    char line[4 + kMaxNumberLength + 1] = "ppm=";
    char* end = appendNumber(line + 4, countOf(tally, wrappingAdd(window, -1)));
    *end++ = '\n';
    out(std::string_view(line, static_cast<size_t>(end - line)));
    tally.curWindow = window;
    tally.curCount = nullptr;
  }
  // The window's entry is created with its first record.
  if (tally.curCount == nullptr) tally.curCount = &tally.ppm.try_emplace(window, 0).first->second;
  ++*tally.curCount;
}

std::vector<SeriesPoint> listTally(const Tally& tally, const LineSink& out) {
  // The windows in ascending order, each with its count (windows are distinct: no ties).
  std::vector<std::pair<int64_t, int64_t>> keys(tally.ppm.begin(), tally.ppm.end());
  std::sort(keys.begin(), keys.end());
  // Each gives a listing line and a point of the series.
  std::vector<SeriesPoint> pts;
  pts.reserve(keys.size());
  for (const auto& [window, count] : keys) {
    char line[2 * kMaxNumberLength + 3];
    char* end = appendNumber(line, window);
    *end++ = ',';
    *end++ = ' ';
    end = appendNumber(end, count);
    *end++ = '\n';
    out(std::string_view(line, static_cast<size_t>(end - line)));
    pts.push_back({static_cast<double>(window), static_cast<double>(count)});
  }
  return pts;
}
