#pragma once
// A progress line on the terminal while the log is read: the bytes read of the file's size, a
// bar, the rate and the time left, drawn in place on one line of standard error.
//
// The meter counts the bytes that the log's file source hands out (for a compressed log, the
// compressed bytes): the reading only adds to a counter, from any thread. The line is drawn by
// a clock of its own, a thread that wakes ten times a second whatever the reading does, so that
// a stalled pipe shows its rate falling and a highly compressed log its bar at once; the rate
// shown is that of the last few seconds, beside the average. The line is erased before anything
// else reaches standard error (and standard output, when that is a terminal too), when the
// reading ends, and when a signal ends the process, so that nothing of it stays on the screen.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "app/terminal.h"

/// What the progress line shows.
struct ProgressReading {
  uint64_t bytesRead = 0;
  std::optional<uint64_t> fileBytes;  ///< the file's size, when the log is a file of known size
  int64_t elapsedNs = 0;              ///< since the reading started
  /// The rate of the last few seconds, once known; the line shows it, with the average beside
  /// it when there is room, and takes the time left from it.
  std::optional<double> recentBytesPerSecond{};
};

/// The progress line for a terminal `columns` wide, without control characters, at most
/// `columns - 3` characters: the last column stays free, and two more for the "^C" that the
/// terminal echoes at an interrupt, so that the echo cannot wrap. For a file of known size:
/// "1.23/4.56 GB [=====>    ]  27% 512.3 MB/s ETA 0:06" (with a recent rate "... 27% 12.30
/// MB/s avg 512.3 MB/s ETA 0:06"); for a pipe or a file of unknown size the bytes read and the
/// rates only. Under 40 columns, the percentage alone (the bytes read
/// alone when the size is unknown); under 12, nothing.
std::string progressLine(const ProgressReading& reading, int columns);

/// The clock's period: the line is redrawn ten times a second.
constexpr int64_t kProgressRedrawNs = 100'000'000;
/// The recent rate is that of the last this many periods (three seconds).
constexpr size_t kRateSamples = 30;

struct ProgressMeter {
  ProgressMeter() = default;
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;
  ~ProgressMeter();  ///< stops the clock

  /// Added to by noteBytesRead, from any thread.
  std::atomic<uint64_t> bytesRead{0};

  // The line's state, under `line`.
  std::optional<uint64_t> fileBytes;
  int64_t startNs = 0;
  int columns = 80;
  bool drawn = false;  ///< a progress line stands on the terminal, to be erased
  bool ended = false;  ///< the reading has ended: nothing more is drawn
  /// A terminal that standard output writes to as well: its lines erase the progress line too.
  bool sharesStandardOutput = false;
  /// The terminal takes the escape sequence that erases to the end of the line; else (TERM
  /// unset or "dumb") the line is drawn and erased with "\r" and spaces alone.
  bool erasesWithEscapes = true;
  size_t drawnLength = 0;  ///< the characters of the line standing on the terminal
  /// The bytes read at the last ticks, oldest first once the ring has filled.
  struct Sample {
    int64_t ns;
    uint64_t bytes;
  };
  std::array<Sample, kRateSamples> samples{};
  size_t sampleCount = 0;
  /// The terminal line: held while the clock draws, and by a writer of the standard streams
  /// from the erase before its write to the end of that write.
  std::mutex line;
  bool heldByWriter = false;

  std::function<int64_t()> clock;                   ///< monotonic nanoseconds
  std::function<void(std::string_view)> write;      ///< the terminal; must not allocate
  std::function<std::optional<int>()> readColumns;  ///< the terminal's width now, if known

  // The clock's thread, when started (startProgress).
  std::thread clockThread;
  std::mutex clockState;
  std::condition_variable clockWake;
  bool clockStops = false;
};

/// Notes `count` more bytes read. Only adds to the count: callable from any thread, and as
/// often as reads come.
void noteBytesRead(ProgressMeter& meter, size_t count);

/// One tick of the clock at `now`: the width read again if it changed, the bytes read noted
/// for the recent rate, and the line drawn. The clock's thread calls it every
/// kProgressRedrawNs; a test may call it with times of its own.
void tickProgress(ProgressMeter& meter, int64_t now);

/// Starts the clock's thread: tickProgress at the meter's clock every kProgressRedrawNs.
void startClock(ProgressMeter& meter);

/// Stops the clock's thread, if it runs, and waits for it.
void stopClock(ProgressMeter& meter);

/// The terminal's size changed: the width is read again before the next drawing. Safe to call
/// from a signal handler (it only sets a flag).
void noteWindowChange();

/// Erases the progress line if one is drawn ("\r" and erase to the end of the line, or "\r",
/// spaces over it and "\r"). Allocates nothing.
void eraseProgress(ProgressMeter& meter);

/// The reading has ended: the clock stops, the line is erased and nothing more is drawn.
void endProgress(ProgressMeter& meter);

/// A meter on standard error for the logs open as `logFds`, all together, when `when` asks
/// for one to be drawn now (see drawsOnStandardError); else nothing. Its clock starts at once.
/// The meter erases its line before every other write to the standard streams, and follows the
/// terminal's width through SIGWINCH; on a terminal, the signals that end the run (unless
/// ignored) erase the line before they end the process. The size shown is that of the files from
/// their current offsets, when each is a regular file.
std::unique_ptr<ProgressMeter> startProgress(TerminalOutput when, std::span<const int> logFds);
