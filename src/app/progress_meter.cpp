#include "app/progress_meter.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "app/ending_signals.h"
#include "app/standard_streams.h"
#include "app/terminal.h"

namespace {

/// Narrower terminals get the percentage alone.
constexpr int kNarrowColumns = 40;
/// Narrower still, nothing: the shortest form and the room below would not fit.
constexpr int kFewestColumns = 12;
/// Columns the line leaves free at its end: two for the "^C" that the terminal echoes at an
/// interrupt, which must not wrap (the erase would clear the line below), and the last one.
constexpr int kColumnsLeftFree = 3;
/// A bar narrower than this is not worth its brackets: the time left, then the bytes, make room.
constexpr int kShortestBar = 10;

/// "\r", then erase to the end of the line: the cursor stays at the line's start.
constexpr std::string_view kEraseLine = "\r\x1b[K";

/// Spaces to write over a line that a terminal without escapes cannot erase otherwise; a line
/// is never wider than the widest terminal drawn on.
constexpr std::string_view kSpaces =
    "                                                                                          "
    "                                                                                          ";

volatile std::sig_atomic_t windowChanged = 0;

/// Whether a meter draws on the terminal: a signal that ends the process erases its line.
volatile std::sig_atomic_t drawingOnTerminal = 0;
/// Whether that terminal takes escape sequences, and how long the line standing on it is.
volatile std::sig_atomic_t escapesOnTerminal = 1;
volatile std::sig_atomic_t drawnOnTerminal = 0;

/// The meter whose line the standard streams erase before they write.
ProgressMeter* activeMeter = nullptr;

// Between the clock's thread and a signal handler on the run's thread, which can take no lock:
// the handler sets `stopDrawing` and then waits while `drawingNow`; the clock sets `drawingNow`
// and then draws only if `stopDrawing` is not set. Either the clock sees the stop, or the
// handler sees the drawing and erases after it.
std::atomic<int> stopDrawing{0};
std::atomic<int> drawingNow{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

// The texts below are made with snprintf into buffers that hold the longest text each format
// makes: the count it returns is not needed.

/// A decimal unit of bytes: the value shown is bytes / divisor.
struct ByteUnit {
  double divisor;
  const char* name;
};

/// The largest unit that the count reaches (bytes below 1000 are shown as they are).
ByteUnit unitFor(uint64_t bytes) {
  static constexpr ByteUnit kUnits[] = {{1, "B"},     {1e3, "kB"},  {1e6, "MB"}, {1e9, "GB"},
                                        {1e12, "TB"}, {1e15, "PB"}, {1e18, "EB"}};
  ByteUnit unit = kUnits[0];
  for (const ByteUnit& candidate : kUnits)
    if (static_cast<double>(bytes) >= candidate.divisor) unit = candidate;
  return unit;
}

/// The count in the unit, to three significant digits ("1.23", "45.6", "789"); whole bytes as
/// they are.
std::string amountIn(uint64_t bytes, ByteUnit unit) {
  char text[32];
  if (unit.divisor == 1) {
    (void)std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes));
    return text;
  }
  double value = static_cast<double>(bytes) / unit.divisor;
  const char* format = value < 9.995 ? "%.2f" : value < 99.95 ? "%.1f" : "%.0f";
  (void)std::snprintf(text, sizeof text, format, value);
  return text;
}

/// "1.23/4.56 GB" (both in the size's unit), or "1.23 GB" when the size is unknown.
std::string bytesText(const ProgressReading& reading) {
  if (!reading.fileBytes) {
    ByteUnit unit = unitFor(reading.bytesRead);
    return amountIn(reading.bytesRead, unit) + " " + unit.name;
  }
  ByteUnit unit = unitFor(*reading.fileBytes);
  return amountIn(reading.bytesRead, unit) + "/" + amountIn(*reading.fileBytes, unit) + " " +
         unit.name;
}

/// Bytes per second since the start; 0 before any time has passed.
double bytesPerSecond(const ProgressReading& reading) {
  if (reading.elapsedNs <= 0) return 0;
  return static_cast<double>(reading.bytesRead) / (static_cast<double>(reading.elapsedNs) / 1e9);
}

/// "512.3 MB/s", with more decimals for slow inputs ("0.004 MB/s").
std::string rateText(double perSecond) {
  double megabytes = perSecond / 1e6;
  const char* format = megabytes >= 10 ? "%.1f MB/s" : megabytes >= 1 ? "%.2f MB/s" : "%.3f MB/s";
  char text[48];
  (void)std::snprintf(text, sizeof text, format, megabytes);
  return text;
}

/// The share read, 0 to 100 (a file that grew while it was read stays at 100).
int percentRead(const ProgressReading& reading) {
  if (*reading.fileBytes == 0 || reading.bytesRead >= *reading.fileBytes) return 100;
  return static_cast<int>(static_cast<double>(reading.bytesRead) /
                          static_cast<double>(*reading.fileBytes) * 100);
}

std::string percentText(const ProgressReading& reading) {
  char text[8];
  (void)std::snprintf(text, sizeof text, "%3d%%", percentRead(reading));
  return text;
}

/// "ETA 0:06", "ETA 1:02:03"; "ETA --:--" while no rate is known or past 99 hours.
std::string timeLeftText(const ProgressReading& reading, double perSecond) {
  uint64_t left =
      reading.bytesRead < *reading.fileBytes ? *reading.fileBytes - reading.bytesRead : 0;
  double seconds = perSecond > 0 ? static_cast<double>(left) / perSecond : -1;
  if (seconds < 0 || seconds >= 100.0 * 3600) return "ETA --:--";
  auto whole = static_cast<long>(std::ceil(seconds));
  char text[48];
  if (whole < 3600) {
    (void)std::snprintf(text, sizeof text, "ETA %ld:%02ld", whole / 60, whole % 60);
  } else {
    (void)std::snprintf(text, sizeof text, "ETA %ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                        whole % 60);
  }
  return text;
}

/// "[=====>    ]", `width` characters inside the brackets.
std::string barText(const ProgressReading& reading, int width) {
  int filled = percentRead(reading) == 100
                   ? width
                   : static_cast<int>(static_cast<double>(reading.bytesRead) /
                                      static_cast<double>(*reading.fileBytes) * width);
  std::string bar = "[";
  bar.append(static_cast<size_t>(filled), '=');
  if (filled < width) {
    bar += '>';
    bar.append(static_cast<size_t>(width - filled - 1), ' ');
  }
  bar += ']';
  return bar;
}

/// The rate the line shows first, and takes the time left from: the recent one when known.
double shownRate(const ProgressReading& reading) {
  return reading.recentBytesPerSecond.value_or(bytesPerSecond(reading));
}

/// " avg 512.3 MB/s" beside a recent rate; nothing without one.
std::string averageText(const ProgressReading& reading) {
  if (!reading.recentBytesPerSecond) return {};
  return " avg " + rateText(bytesPerSecond(reading));
}

/// The line for a file of known size at `usable` columns: the bar takes what the texts leave,
/// and when that is too little the average goes, then the time left, then the bytes.
std::string knownSizeLine(const ProgressReading& reading, int usable) {
  const double perSecond = shownRate(reading);
  std::string bytes = bytesText(reading);
  std::string percent = percentText(reading);
  std::string rate = rateText(perSecond);
  std::string average = averageText(reading);
  std::string timeLeft = timeLeftText(reading, perSecond);
  // "<bytes> [<bar>] <percent> <rate><average> <time left>"
  auto barRoom = [&] {
    size_t texts = percent.size() + 1 + rate.size() + average.size();
    if (!bytes.empty()) texts += bytes.size() + 1;
    if (!timeLeft.empty()) texts += 1 + timeLeft.size();
    return usable - static_cast<int>(texts) - 3;
  };
  if (barRoom() < kShortestBar) average.clear();
  if (barRoom() < kShortestBar) timeLeft.clear();
  if (barRoom() < kShortestBar) bytes.clear();
  if (barRoom() < 1) return percent;
  std::string line;
  if (!bytes.empty()) line.append(bytes).append(" ");
  line.append(barText(reading, barRoom())).append(" ").append(percent).append(" ").append(rate);
  line.append(average);
  if (!timeLeft.empty()) line.append(" ").append(timeLeft);
  return line;
}

/// The line for a pipe or a file of unknown size: the bytes and the rates, the average dropped
/// first when the width is short.
std::string unknownSizeLine(const ProgressReading& reading, int usable) {
  std::string line = bytesText(reading) + "  " + rateText(shownRate(reading));
  const std::string average = averageText(reading);
  if (static_cast<int>(line.size() + average.size()) <= usable) line += average;
  return line;
}

std::int64_t monotonicNs() {
  timespec now{};
#ifdef CLOCK_MONOTONIC_COARSE
  // A few milliseconds of resolution are plenty for ten drawings a second, and this clock
  // costs a few nanoseconds to read.
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

/// Before a write to the terminal the line stands on: the line is erased, and the clock waits
/// until the write is done.
void eraseBeforeStreamWrite(int fd) {
  if (activeMeter == nullptr || activeMeter->heldByWriter) return;
  if (fd != STDERR_FILENO && !activeMeter->sharesStandardOutput) return;
  activeMeter->line.lock();
  activeMeter->heldByWriter = true;
  eraseProgress(*activeMeter);
}

void releaseAfterStreamWrite(int) {
  if (activeMeter == nullptr || !activeMeter->heldByWriter) return;
  activeMeter->heldByWriter = false;
  activeMeter->line.unlock();
}

extern "C" void onWindowChange(int) { noteWindowChange(); }

/// A signal that ends the run while the line may stand on the terminal: the line is erased (on
/// the line where the cursor is, so at worst an empty one), with the "^C" or "^\\" echoed after
/// it.
void eraseAtEndingSignal() {
  if (drawingOnTerminal == 0) return;
  stopDrawing.store(1);
  while (drawingNow.load() != 0) {
  }
  if (escapesOnTerminal != 0) {
    (void)!::write(STDERR_FILENO, kEraseLine.data(), kEraseLine.size());
    return;
  }
  constexpr size_t kEcho = 2;
  size_t left = static_cast<size_t>(drawnOnTerminal) + kEcho;
  (void)!::write(STDERR_FILENO, "\r", 1);
  while (left > 0) {
    const size_t now = std::min(left, kSpaces.size());
    (void)!::write(STDERR_FILENO, kSpaces.data(), now);
    left -= now;
  }
  (void)!::write(STDERR_FILENO, "\r", 1);
}

/// The file's size from its current offset, for a regular file that is not empty.
std::optional<uint64_t> remainingFileBytes(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    return std::nullopt;
  }
  off_t offset = ::lseek(fd, 0, SEEK_CUR);
  if (offset < 0) offset = 0;
  if (status.st_size <= offset) return std::nullopt;
  return static_cast<uint64_t>(status.st_size - offset);
}

/// Writes spaces over `count` columns from the cursor on, without allocating.
void writeSpaces(ProgressMeter& meter, size_t count) {
  while (count > 0) {
    const size_t now = std::min(count, kSpaces.size());
    meter.write(kSpaces.substr(0, now));
    count -= now;
  }
}

/// The sizes of all the files together, when each is known (and the sum fits).
std::optional<uint64_t> remainingBytesOfAll(std::span<const int> fds) {
  uint64_t total = 0;
  for (int fd : fds) {
    std::optional<uint64_t> bytes = remainingFileBytes(fd);
    if (!bytes || *bytes > UINT64_MAX - total) return std::nullopt;
    total += *bytes;
  }
  return total;
}

/// The rate over the samples of the last few seconds, once two are apart in time.
std::optional<double> recentRate(const ProgressMeter& meter) {
  if (meter.sampleCount < 2) return std::nullopt;
  const size_t count = std::min(meter.sampleCount, kRateSamples);
  const ProgressMeter::Sample& newest = meter.samples[(meter.sampleCount - 1) % kRateSamples];
  const ProgressMeter::Sample& oldest = meter.samples[(meter.sampleCount - count) % kRateSamples];
  if (newest.ns <= oldest.ns || newest.bytes < oldest.bytes) return std::nullopt;
  return static_cast<double>(newest.bytes - oldest.bytes) /
         (static_cast<double>(newest.ns - oldest.ns) / 1e9);
}

void draw(ProgressMeter& meter, int64_t now) {
  ProgressReading reading{meter.bytesRead.load(std::memory_order_relaxed), meter.fileBytes,
                          now - meter.startNs, recentRate(meter)};
  std::string text = progressLine(reading, meter.columns);
  if (text.empty()) {
    eraseProgress(meter);  // the terminal became too narrow
    return;
  }
  std::string line = "\r" + text;
  if (meter.erasesWithEscapes) {
    line.append("\x1b[K");
  } else if (meter.drawnLength > text.size()) {
    // What is left of a longer line is covered, and the cursor goes back to the line's end.
    line.append(meter.drawnLength - text.size(), ' ');
    line.append("\r").append(text);
  }
  meter.write(line);
  meter.drawn = true;
  meter.drawnLength = text.size();
  drawnOnTerminal = static_cast<std::sig_atomic_t>(text.size());
}

/// The clock's thread: a tick every kProgressRedrawNs until the meter stops it. The signals
/// stay with the run's thread, whose handlers expect to run there.
void runClock(ProgressMeter& meter) {
  sigset_t all;
  sigfillset(&all);
  (void)pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock<std::mutex> state(meter.clockState);
  for (;;) {
    if (meter.clockWake.wait_for(state, std::chrono::nanoseconds(kProgressRedrawNs),
                                 [&meter] { return meter.clockStops; }))
      return;
    state.unlock();
    try {
      tickProgress(meter, meter.clock());
    } catch (...) {  // a drawing for want of memory: the next tick tries again
    }
    state.lock();
  }
}

}  // namespace

void startClock(ProgressMeter& meter) {
  meter.clockThread = std::thread(runClock, std::ref(meter));
}

void stopClock(ProgressMeter& meter) {
  if (!meter.clockThread.joinable()) return;
  {
    const std::lock_guard<std::mutex> state(meter.clockState);
    meter.clockStops = true;
  }
  meter.clockWake.notify_one();
  meter.clockThread.join();
}

std::string progressLine(const ProgressReading& reading, int columns) {
  if (columns < kFewestColumns) return {};
  std::string narrow = reading.fileBytes ? percentText(reading) : bytesText(reading);
  if (columns < kNarrowColumns) return narrow;
  const int usable = columns - kColumnsLeftFree;
  std::string line =
      reading.fileBytes ? knownSizeLine(reading, usable) : unknownSizeLine(reading, usable);
  return static_cast<int>(line.size()) <= usable ? line : narrow;
}

void noteBytesRead(ProgressMeter& meter, size_t count) {
  meter.bytesRead.fetch_add(count, std::memory_order_relaxed);
}

void tickProgress(ProgressMeter& meter, int64_t now) {
  const std::lock_guard<std::mutex> held(meter.line);
  if (meter.ended) return;
  if (windowChanged != 0) {
    windowChanged = 0;
    if (meter.readColumns) meter.columns = meter.readColumns().value_or(meter.columns);
  }
  meter.samples[meter.sampleCount % kRateSamples] = {
      now, meter.bytesRead.load(std::memory_order_relaxed)};
  ++meter.sampleCount;
  drawingNow.store(1);
  if (stopDrawing.load() == 0) draw(meter, now);
  drawingNow.store(0);
}

ProgressMeter::~ProgressMeter() { stopClock(*this); }

void noteWindowChange() { windowChanged = 1; }

void eraseProgress(ProgressMeter& meter) {
  if (!meter.drawn) return;
  if (meter.erasesWithEscapes) {
    meter.write(kEraseLine);
  } else {
    meter.write("\r");
    writeSpaces(meter, meter.drawnLength);
    meter.write("\r");
  }
  meter.drawn = false;
  meter.drawnLength = 0;
  drawnOnTerminal = 0;
}

void endProgress(ProgressMeter& meter) {
  stopClock(meter);
  {
    const std::lock_guard<std::mutex> held(meter.line);
    eraseProgress(meter);
    meter.ended = true;
  }
  if (activeMeter == &meter) activeMeter = nullptr;
  drawingOnTerminal = 0;
}

std::unique_ptr<ProgressMeter> startProgress(TerminalOutput when, std::span<const int> logFds) {
  if (!drawsOnStandardError(when)) return nullptr;

  auto meter = std::make_unique<ProgressMeter>();
  meter->fileBytes = remainingBytesOfAll(logFds);
  meter->clock = monotonicNs;
  meter->write = writeStandardErrorDirectly;
  meter->readColumns = [] { return terminalColumns(STDERR_FILENO); };
  meter->columns = standardErrorColumns();
  meter->startNs = meter->clock();
  meter->samples[0] = {meter->startNs, 0};
  meter->sampleCount = 1;
  meter->sharesStandardOutput = isTerminal(STDOUT_FILENO);
  meter->erasesWithEscapes = terminalTakesEscapes(std::getenv("TERM"));
  escapesOnTerminal = meter->erasesWithEscapes ? 1 : 0;

  activeMeter = meter.get();
  setAroundStandardWrite(eraseBeforeStreamWrite, releaseAfterStreamWrite);
  if (isTerminal(STDERR_FILENO)) {
    sigset_t none;
    sigemptyset(&none);
    catchUnlessIgnored(SIGWINCH, onWindowChange, SA_RESTART, none);  // a read or write goes on
    doBeforeEndingSignals(eraseAtEndingSignal);
    drawingOnTerminal = 1;
  }
  startClock(*meter);
  return meter;
}
