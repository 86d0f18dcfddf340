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

/// The number of decimal digits of a value of at least 1.
unsigned digitCount(uint64_t value) {
  unsigned digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

/// The ASCII digits of a value of `digits` digits as a big-endian number, the first digit in
/// the highest byte used.
uint64_t digitBytes(uint64_t value, unsigned digits) {
  uint64_t bytes = 0;
  for (unsigned i = 0; i < digits; ++i, value /= 10)
    bytes |= (uint64_t{'0'} + value % 10) << (8 * i);
  return bytes;
}

/// The ticks of [first, first + span) that their whole seconds (the tick divided by 10^9)
/// place inside it: the seconds from the first whole one at or after `first` to the last one
/// that ends within the range, those of the lower digit count when the range crosses a power
/// of ten.
TickPrefixRange prefixRangeOf(uint64_t first, uint64_t span) {
  constexpr uint64_t kSecond = 1'000'000'000;
  constexpr unsigned kMostPrefixDigits = 6;  // ticks of at most 15 digits
  if (span == 0) return {};
  const uint64_t end = first + (span - 1) + 1;  // at most 2^63
  uint64_t low = std::max<uint64_t>((first + (kSecond - 1)) / kSecond, 1);
  if (end / kSecond == 0) return {};
  uint64_t high = end / kSecond - 1;
  if (high < low) return {};
  const unsigned digits = digitCount(low);
  if (digits > kMostPrefixDigits) return {};
  uint64_t largest = 9;
  for (unsigned i = 1; i < digits; ++i) largest = largest * 10 + 9;
  high = std::min(high, largest);
  uint64_t lowBytes = digitBytes(low, digits);
  return {digits + 9, lowBytes, digitBytes(high, digits) - lowBytes};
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
  tally.curPrefix = {};
  if (tally.curCount == nullptr || widths < 0 || widths > lastWidths) return;
  tally.curFirstTick = static_cast<uint64_t>(widths * width);
  tally.curTickSpan = std::min<uint64_t>(static_cast<uint64_t>(width),
                                         uint64_t{INT64_MAX} - tally.curFirstTick + 1);
  tally.curPrefix = prefixRangeOf(tally.curFirstTick, tally.curTickSpan);
}

/// The fewest restart windows kept before they are first folded together.
constexpr size_t kRestartsBeforeFolding = 4096;

/// Sorts the restart windows and keeps each once.
void foldRestarts(std::vector<int64_t>& windows) {
  std::sort(windows.begin(), windows.end());
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
}

}  // namespace

void printProgress(int64_t below, const LineSink& out) {
  if (!out) return;
  char line[4 + kMaxNumberLength + 1] = "ppm=";
  char* end = appendNumber(line + 4, below);
  *end++ = '\n';
  out(std::string_view(line, static_cast<size_t>(end - line)));
}

void rebase(Tally& tally) {
  if (tally.awaitingFirstRecord) tally.restartBeforeRecords = true;
  // Restarts in a row change nothing after the first.
  if (tally.windowOffset == tally.curWindow) return;
  if (tally.keepsRestarts) noteRestartWindow(tally, tally.curWindow);
  tally.windowOffset = tally.curWindow;
  setCurrentTicks(tally);
}

void noteRestartWindow(Tally& tally, int64_t window) {
  std::vector<int64_t>& windows = tally.restartWindows;
  windows.push_back(window);
  if (windows.size() < std::max(tally.restartsFoldedAt, kRestartsBeforeFolding)) return;
  foldRestarts(windows);
  tally.restartsFoldedAt = 2 * windows.size();
}

std::vector<int64_t> takeRestartWindows(Tally& tally) {
  std::vector<int64_t> windows = std::move(tally.restartWindows);
  tally.restartWindows = {};
  tally.restartsFoldedAt = 0;
  foldRestarts(windows);
  return windows;
}

void countRecordInNewWindow(Tally& tally, int64_t window, const LineSink& out) {
  // Entering a window: the progress line gives the count of the window one below it.
  const bool printBelow = window != tally.curWindow || tally.awaitingFirstRecord;
  tally.awaitingFirstRecord = false;
  if (printBelow) {
    tally.curWindow = window;
    tally.curCount = nullptr;
  }
  // The window's entry is created with its first record.
  if (tally.curCount == nullptr) {
    if (!tally.printsProgress || !out) {
      // No progress line is read: the window need not even be found now, its count may be put
      // aside and merged in later.
      tally.curCount = &deferredCountSlot(tally.ppm, window);
    } else {
      // The progress line needs the count of the window below it, found on the way.
      int64_t below = 0;
      try {
        tally.curCount = &countSlot(tally.ppm, window, below);
      } catch (...) {
        // No memory for the window: the progress line still comes before the run stops.
        if (printBelow && !tally.noteProgress)
          printProgress(countOf(tally.ppm, wrappingAdd(window, -1)), out);
        throw;
      }
      if (printBelow && tally.noteProgress) tally.noteProgress(window, below);
      if (printBelow && !tally.noteProgress) printProgress(below, out);
    }
    setCurrentTicks(tally);
  }
  ++*tally.curCount;
}

void finishCounting(Tally& tally) {
  forgetCurrentWindow(tally);
  mergePendingCounts(tally.ppm);
}

void resumeCounting(Tally& tally, int64_t curWindow, int64_t windowOffset) {
  tally.curWindow = curWindow;
  tally.windowOffset = windowOffset;
  forgetCurrentWindow(tally);
}

void forgetCurrentWindow(Tally& tally) {
  tally.curCount = nullptr;
  setCurrentTicks(tally);
}

void printListingLine(const LineSink& out, int64_t window, int64_t count) {
  if (!out) return;
  char line[2 * kMaxNumberLength + 3];
  char* end = appendNumber(line, window);
  *end++ = ',';
  *end++ = ' ';
  end = appendNumber(end, count);
  *end++ = '\n';
  out(std::string_view(line, static_cast<size_t>(end - line)));
}

WindowSpan windowSpan(const Tally& tally) {
  const std::vector<WindowCounts::Group>& groups = tally.ppm.groups;
  if (groups.empty()) return {};
  return {groups.front().first, groups.back().blocks.back().last};
}

std::optional<int64_t> seriesOrigin(const Tally& tally) {
  if (tally.ppm.windows == 0) return std::nullopt;
  constexpr uint64_t kWholeDoubles = uint64_t{1} << 53;
  const WindowSpan span = windowSpan(tally);
  const auto magnitude = [](int64_t w) {
    return w < 0 ? 0 - static_cast<uint64_t>(w) : static_cast<uint64_t>(w);
  };
  const uint64_t largest = std::max(magnitude(span.first), magnitude(span.last));
  const uint64_t reach = span.first == span.last ? largest + 1 : largest;
  if (reach < kWholeDoubles) return std::nullopt;
  return span.first;
}

std::vector<SeriesPoint> listTally(Tally& tally, const LineSink& out, int64_t xOrigin,
                                   const ListedWindow& listed) {
  // The counts are kept in ascending window order: no sort. Each gives a listing line and a
  // point of the series, and each block of counts is given back once listed, so that the
  // points are the only copy of the pairs.
  std::vector<SeriesPoint> pts;
  pts.reserve(tally.ppm.windows);
  takeTallyWindows(tally, [&](int64_t window, int64_t count) {
    printListingLine(out, window, count);
    pts.push_back({offsetFromOrigin(window, xOrigin), static_cast<double>(count)});
    if (listed) listed(window, count);
  });
  return pts;
}
