#include "tally/tally.h"

#include <algorithm>
#include <charconv>
#include <string_view>

// Window arithmetic wraps: `windowOffset` plus a minute count, and the window one below a
// given one, are computed in unsigned 64-bit arithmetic and converted back (two's complement),
// so no log, however many restarts or however extreme its ticks, can overflow a signed
// integer. Real logs stay many orders of magnitude away from the wrap.

namespace {

/// The most bytes that a signed 64-bit number takes in decimal, its sign included.
constexpr size_t kMaxNumberLength = 20;

/// Writes the decimal form of the value at `at`, which has room for kMaxNumberLength bytes.
char* appendNumber(char* at, int64_t value) {
  return std::to_chars(at, at + kMaxNumberLength, value).ptr;
}

/// Sets the range of ticks from 0 up that fall into `curWindow`: the count q of window widths
/// that reaches it from the offset, when it has an entry and q is one that such ticks give.
void setCurrentTicks(Tally& tally) {
  auto widths = static_cast<int64_t>(static_cast<uint64_t>(tally.curWindow) -
                                     static_cast<uint64_t>(tally.windowOffset));
  const int64_t width = tally.ticksPerWindow;
  const int64_t lastWidths = INT64_MAX / width;
  tally.curFirstTick = 0;
  tally.curTickSpan = 0;
  if (tally.curCount == nullptr || widths < 0 || widths > lastWidths) return;
  tally.curFirstTick = static_cast<uint64_t>(widths * width);
  tally.curTickSpan = std::min<uint64_t>(static_cast<uint64_t>(width),
                                         uint64_t{INT64_MAX} - tally.curFirstTick + 1);
}

}  // namespace

void rebase(Tally& tally) {
  tally.windowOffset = tally.curWindow;
  setCurrentTicks(tally);
}

void countRecordInNewWindow(Tally& tally, int64_t window, const LineSink& out) {
  // Entering a window: the progress line gives the count of the window one below it.
  if (window != tally.curWindow) {
    if (tally.printsProgress) {
      char line[4 + kMaxNumberLength + 1] = "ppm=";
      char* end = appendNumber(line + 4, countOf(tally.ppm, wrappingAdd(window, -1)));
      *end++ = '\n';
      out(std::string_view(line, static_cast<size_t>(end - line)));
    }
    tally.curWindow = window;
    tally.curCount = nullptr;
  }
  // The window's entry is created with its first record.
  if (tally.curCount == nullptr) {
    tally.curCount = &countSlot(tally.ppm, window);
    setCurrentTicks(tally);
  }
  ++*tally.curCount;
}

std::vector<SeriesPoint> listTally(const Tally& tally, const LineSink& out) {
  // The counts are kept in ascending window order: no sort. Each gives a listing line and a
  // point of the series.
  std::vector<SeriesPoint> pts;
  pts.reserve(tally.ppm.windows);
  forEachWindow(tally.ppm, [&](int64_t window, int64_t count) {
    char line[2 * kMaxNumberLength + 3];
    char* end = appendNumber(line, window);
    *end++ = ',';
    *end++ = ' ';
    end = appendNumber(end, count);
    *end++ = '\n';
    out(std::string_view(line, static_cast<size_t>(end - line)));
    pts.push_back({static_cast<double>(window), static_cast<double>(count)});
  });
  return pts;
}
