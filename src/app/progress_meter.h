#pragma once
// A progress line on the terminal while the log is read: the bytes read of the file's size, a
// bar, the rate and the time left, drawn in place on one line of standard error.
//
// The meter counts the bytes that the log's file source hands out (for a compressed log, the
// compressed bytes), and looks at the clock once per refill of the reader's buffer, never per
// line: the counting loop is not slowed. It redraws at most ten times a second. The line is
// erased before anything else reaches standard error (and standard output, when that is a
// terminal too), when the reading ends, and when SIGINT or SIGTERM ends the process, so that
// nothing of it stays on the screen.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/terminal.h"

/// What the progress line shows.
struct ProgressReading {
  uint64_t bytesRead = 0;
  std::optional<uint64_t> fileBytes;  ///< the file's size, when the log is a file of known size
  int64_t elapsedNs = 0;              ///< since the reading started
};

/// The progress line for a terminal `columns` wide, without control characters, at most
/// `columns - 1` characters (the last column is left free so that the line never wraps).
/// For a file of known size: "1.23/4.56 GB [=====>    ]  27% 512.3 MB/s ETA 0:06"; for a pipe
/// or a file of unknown size the bytes read and the rate only. Under 40 columns, the
/// percentage alone (the bytes read alone when the size is unknown).
std::string progressLine(const ProgressReading& reading, int columns);

/// Redraws no more often than this.
constexpr int64_t kProgressRedrawNs = 100'000'000;
/// A read of the log's file that took a whole buffer.
constexpr size_t kFullReadBytes = 4096;
constexpr unsigned kFullReadsPerClock = 16;

struct ProgressMeter {
  std::optional<uint64_t> fileBytes;
  uint64_t bytesRead = 0;
  int64_t startNs = 0;
  int64_t lastDrawNs = 0;
  int columns = 80;
  bool drawn = false;  ///< a progress line stands on the terminal, to be erased
  bool ended = false;  ///< the reading has ended: nothing more is drawn
  unsigned fullReadsSinceClock = 0;
  /// A terminal that standard output writes to as well: its lines erase the progress line too.
  bool sharesStandardOutput = false;
  /// The bytes that other threads read (logs counted ahead), shown with `bytesRead`.
  std::atomic<uint64_t> bytesReadElsewhere{0};

  std::function<int64_t()> clock;                   ///< monotonic nanoseconds
  std::function<void(std::string_view)> write;      ///< the terminal; must not allocate
  std::function<std::optional<int>()> readColumns;  ///< the terminal's width now, if known
};

/// Notes `count` more bytes read and, once kProgressRedrawNs have passed since the last
/// drawing (or since the start), redraws the line. Reads the clock once at a read shorter than
/// kFullReadBytes (what a slow source gives) and once in kFullReadsPerClock full reads (those
/// come as fast as the file can give them: 64 KiB takes microseconds).
void noteBytesRead(ProgressMeter& meter, size_t count);

/// Redraws the line when kProgressRedrawNs have passed since the last drawing: for a thread
/// that waits for others to read.
void refreshProgress(ProgressMeter& meter);

/// The terminal's size changed: the width is read again before the next drawing. Safe to call
/// from a signal handler (it only sets a flag).
void noteWindowChange();

/// Erases the progress line if one is drawn ("\r" and erase to the end of the line).
/// Allocates nothing.
void eraseProgress(ProgressMeter& meter);

/// The reading has ended: the line is erased and nothing more is drawn.
void endProgress(ProgressMeter& meter);

/// A meter on standard error for the logs open as `logFds`, all together, when `when` asks
/// for one to be drawn now (see drawsOnStandardError); else nothing. The meter erases its line
/// before every other write to the standard streams, and follows the terminal's width through
/// SIGWINCH; on a terminal, SIGINT and SIGTERM (unless ignored) erase the line before they end
/// the process. The size shown is that of the files from their current offsets, when each is a
/// regular file.
std::unique_ptr<ProgressMeter> startProgress(TerminalOutput when, std::span<const int> logFds);
