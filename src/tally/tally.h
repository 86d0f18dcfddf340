#pragma once
// The count of records per one-minute window of a replay log, the progress lines printed
// while counting, and the final listing.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "line_sink.h"
#include "series_point.h"
#include "tally/window_counts.h"

/// Nanoseconds in one minute: the width of a window in ticks unless the run asks for another.
constexpr int64_t kTicksPerWindow = 60'000'000'000;

/// Ticks whose leading digits alone show that they fall into a window: a tick of exactly
/// `digits` digits (10 to 15, no leading zero) whose first `digits - 9` digits, read as the
/// big-endian number of their bytes, lie in [low, low + span] lies in the window whatever its
/// last nine digits are. `digits` is kNone when no tick of the window can be told this way (a
/// window below one second, or narrower than a whole second).
struct TickPrefixRange {
  static constexpr unsigned kNone = 32;  ///< more digits than any line's count of them
  unsigned digits = kNone;
  uint64_t low = 0;
  uint64_t span = 0;
};

/// The tally of one run. Not copyable: it keeps a pointer into its own counts.
struct Tally {
  Tally() = default;
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;
  Tally(Tally&&) = default;
  Tally& operator=(Tally&&) = default;

  WindowCounts ppm;          ///< records counted per window
  int64_t curWindow = 0;     ///< the window of the most recent record, 0 before the first
  int64_t windowOffset = 0;  ///< added to every record's window number; moved on by `rebase`
  /// The width of a window in ticks, at least 1: a record's window is `windowOffset` plus its
  /// tick divided by this width.
  int64_t ticksPerWindow = kTicksPerWindow;
  /// Whether entering a window prints the progress line.
  bool printsProgress = true;
  /// Whether the windows where a restart moved the offset are kept, in `restartWindows`.
  bool keepsRestarts = false;
  /// The windows where `rebase` moved the offset, each at least once, in no order (see
  /// noteRestartWindow).
  std::vector<int64_t> restartWindows;
  /// The size of `restartWindows` at which it is next folded.
  size_t restartsFoldedAt = 0;

  // A piece of a log counted on its own (a chunk of a file counted beside the others) cannot
  // know the windows before it: its windows are numbered from an unknown base, its progress
  // lines are handed over to be printed once the base is known, and its first record enters a
  // new window whatever its window.

  /// When set, a progress line is handed here, with the new window and the count so far of
  /// the window below it, instead of printed.
  std::function<void(int64_t window, int64_t below)> noteProgress;
  /// Whether no record has been counted yet; while it is, the next record enters a new window
  /// whatever its window. Starts false: a log read from its start begins in window 0.
  bool awaitingFirstRecord = false;
  /// Whether a restart came while no record had been counted yet (with awaitingFirstRecord).
  bool restartBeforeRecords = false;

  // The state of the current window below is kept by the operations of this header only.

  /// The count of `curWindow` once it has an entry. Only a new window moves entries, and that
  /// makes it point to the new window's count: a record in the same window as the one before
  /// costs no lookup.
  int64_t* curCount = nullptr;
  /// The ticks from 0 up that fall into `curWindow` once it has an entry: those from
  /// `curFirstTick` on, fewer than `curTickSpan` (0 when there are none, or no entry yet). A
  /// record whose tick is in this range can be counted by `countRecordsInCurrentWindow`, as
  /// `countRecord` would count it.
  uint64_t curFirstTick = 0;
  uint64_t curTickSpan = 0;
  /// The same range for lines of exactly `curPrefix.digits` digits (see `TickPrefixRange`).
  TickPrefixRange curPrefix;
};

/// A restart: the minutes after it are counted on from the window of the last record. Throws
/// std::bad_alloc when no memory is left to keep its window.
void rebase(Tally& tally);

/// Keeps the window of a restart that moved the offset (with keepsRestarts). A log may restart
/// millions of times between a few windows: whenever the list has doubled since it was last
/// folded, it is folded to each window once, so that it never holds more than twice the
/// distinct windows (at most one per window the tally holds) and a few thousand besides,
/// however many restarts there are. Throws std::bad_alloc when no memory is left.
void noteRestartWindow(Tally& tally, int64_t window);

/// The windows where a restart moved the offset, ascending, each once; the tally keeps none
/// afterwards.
std::vector<int64_t> takeRestartWindows(Tally& tally);

/// Prints the progress line "ppm=%d\n" with the count of the window below a new one, unless
/// `out` is empty.
void printProgress(int64_t below, const LineSink& out);

/// Goes on counting from this window and offset, no window current: what a log's counting is
/// at once its earlier part has been counted elsewhere.
void resumeCounting(Tally& tally, int64_t curWindow, int64_t windowOffset);

/// a + b, wrapping around in two's complement instead of overflowing.
inline int64_t wrappingAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

/// The record's window: `windowOffset` plus the tick's whole window widths (truncated toward
/// zero), the sum wrapping (see tally.cpp).
inline int64_t windowOf(const Tally& tally, int64_t tick) {
  return wrappingAdd(tally.windowOffset, tick / tally.ticksPerWindow);
}

/// Counts a record in `window` when that is not `curWindow` or has no entry yet.
void countRecordInNewWindow(Tally& tally, int64_t window, const LineSink& out);

/// Counts a record in its window. When that is not `curWindow`, first prints "ppm=%d\n" with
/// the count of the window one below it (0 when it has none), unless `out` is empty or
/// `printsProgress` is off: then the window may not be looked up until finishCounting. Inline for
/// the common case, a record in the same window as the one before.
inline void countRecord(Tally& tally, int64_t tick, const LineSink& out) {
  int64_t window = windowOf(tally, tick);
  if (window == tally.curWindow && tally.curCount != nullptr) {
    ++*tally.curCount;
    return;
  }
  countRecordInNewWindow(tally, window, out);
}

/// Adds `records` records to `curWindow`, each with a tick in the range of `curFirstTick` and
/// `curTickSpan` (or `curPrefix`), which must not be empty.
inline void countRecordsInCurrentWindow(Tally& tally, int64_t records) {
  *tally.curCount += records;
}

/// Leaves no window current: what the listing does before it gives the counts back.
void forgetCurrentWindow(Tally& tally);

/// Ends the counting: leaves no window current and merges in the counts that new windows put
/// aside while no progress line was read, so that the counts can be read (as countEmptyWindows
/// does). Throws std::bad_alloc when no memory is left for them.
void finishCounting(Tally& tally);

/// Calls `visit(window, count)` for every window in ascending order, giving the counts'
/// memory back as they are visited: the tally holds no windows afterwards.
template <typename Visit>
void takeTallyWindows(Tally& tally, Visit&& visit) {
  forgetCurrentWindow(tally);
  takeWindows(tally.ppm, visit);
}

/// Prints the listing line "<window>, <count>" and a line feed (nothing without a sink).
void printListingLine(const LineSink& out, int64_t window, int64_t count);

/// The smallest and the largest window of a finished count (finishCounting); both 0 without
/// windows.
struct WindowSpan {
  int64_t first = 0;
  int64_t last = 0;
};
WindowSpan windowSpan(const Tally& tally);

/// Doubles tell whole numbers apart only below 2^53 in magnitude. When the windows reach it
/// (a single window counting with the axis's margin of one on each side), the series counts its
/// windows from the first one, and this gives that window; otherwise nothing, and a point's X
/// is its window. Of a finished count.
std::optional<int64_t> seriesOrigin(const Tally& tally);

/// Each pair of a listing, window and count, as it is listed.
using ListedWindow = std::function<void(int64_t window, int64_t count)>;

/// Prints "%d, %d\n" for every window and its count, in ascending window order, and gives the
/// same pairs as points, X counted from `xOrigin` (see seriesOrigin and offsetFromOrigin), and,
/// when set, to `listed`. The counts' memory is given back as they are listed: the tally holds
/// no windows afterwards.
std::vector<SeriesPoint> listTally(Tally& tally, const LineSink& out, int64_t xOrigin = 0,
                                   const ListedWindow& listed = {});
