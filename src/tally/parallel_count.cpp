#include "tally/parallel_count.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tally/log_counter.h"

namespace {

/// How often the bytes that the workers read are handed to the reader's note meanwhile: a
/// progress meter that looks at its clock once in sixteen full reads still redraws ten times
/// a second.
constexpr auto kProgressPoll = std::chrono::milliseconds(6);
constexpr uint64_t kBytesPerNote = uint64_t{1} << 20;

/// pread(2), retried when interrupted: the count, or -1 with errno set.
ssize_t readAt(int fd, char* into, size_t capacity, uint64_t offset) {
  for (;;) {
    const ssize_t count = ::pread(fd, into, capacity, static_cast<off_t>(offset));
    if (count >= 0 || errno != EINTR) return count;
  }
}

/// The offset just past the first line feed at or after `from` and before `limit`; `limit`
/// when there is none, or a read fails (the chunk then takes in more).
uint64_t nextLineStart(int fd, uint64_t from, uint64_t limit) {
  std::array<char, 4096> bytes{};
  while (from < limit) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(bytes.size(), limit - from));
    const ssize_t count = readAt(fd, bytes.data(), wanted, from);
    if (count <= 0) return limit;
    const auto got = static_cast<size_t>(count);
    if (const void* lineFeed = std::memchr(bytes.data(), '\n', got))
      return from + static_cast<uint64_t>(static_cast<const char*>(lineFeed) - bytes.data()) + 1;
    from += got;
  }
  return limit;
}

/// The offset just past the last line feed in [from, limit); `from` when there is none, or a
/// read fails (nothing is then counted in chunks).
uint64_t lastLineEnd(int fd, uint64_t from, uint64_t limit) {
  std::array<char, 4096> bytes{};
  for (uint64_t end = limit; end > from;) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(bytes.size(), end - from));
    const uint64_t at = end - wanted;
    if (readAt(fd, bytes.data(), wanted, at) != static_cast<ssize_t>(wanted)) return from;
    if (const void* lineFeed = ::memrchr(bytes.data(), '\n', wanted))
      return at + static_cast<uint64_t>(static_cast<const char*>(lineFeed) - bytes.data()) + 1;
    end = at;
  }
  return from;
}

/// Where the chunks of [start, end) begin, and `end`: each chunk at least `chunkBytes` long,
/// and ending just past a line feed.
std::vector<uint64_t> chunkBounds(int fd, uint64_t start, uint64_t end, uint64_t chunkBytes) {
  std::vector<uint64_t> bounds{start};
  for (uint64_t nominal = start + chunkBytes; nominal < end;) {
    const uint64_t next = nextLineStart(fd, nominal - 1, end);
    if (next >= end) break;
    bounds.push_back(next);
    nominal = next + chunkBytes;
  }
  bounds.push_back(end);
  return bounds;
}

/// A line that a chunk would print: a progress line (of its first record, which prints only
/// when that record enters a new window, or of a later record), or a text as it stands (a
/// bad-tick report).
struct ChunkLine {
  enum class Kind : uint8_t { firstProgress, progress, text };
  int64_t window = 0;     ///< progress: the new window, from the chunk's base
  int64_t below = 0;      ///< progress: the chunk's own count so far of the window below it
  size_t textLength = 0;  ///< text: its bytes, next in the chunk's texts
  Kind kind = Kind::text;
};

struct Chunk {
  uint64_t start = 0;
  uint64_t end = 0;  ///< just past a line feed
  Tally tally;       ///< its windows counted from its base
  std::deque<ChunkLine> lines;
  std::string texts;
  size_t lineBytes = 0;  ///< the memory that its lines take
  /// Its lines passed the bound, so it stopped reading: what it counted ends at `countedEnd`.
  bool full = false;
  /// A read failed or gave less than the file held when it was split, or the chunk was
  /// cancelled: nothing of it is used, the file is counted from its start as one stream.
  bool failed = false;
  uint64_t countedEnd = 0;  ///< just past the last line feed it read
};

/// What the chunks share with the thread that puts them together.
struct ChunkWork {
  int fd = -1;
  int64_t ticksPerWindow = kTicksPerWindow;
  bool printsProgress = true;
  bool reports = true;         ///< whether lines are printed at all
  bool countsBytes = false;    ///< whether the reader's note is told the bytes read
  bool keepsRestarts = false;  ///< whether the windows of restarts are kept
  size_t lineBytes = 0;
  /// Bytes read and not yet handed to the reader's note. Each chunk adds what it read once in
  /// kBytesPerNote: counted at every read, the one cache line would go from core to core.
  std::atomic<uint64_t> bytesRead{0};
  std::atomic<bool> cancelled{false};
};

/// Counts the chunk, with a reader of its own over its bytes.
void countChunk(ChunkWork& work, Chunk& chunk) {
  uint64_t at = chunk.start;
  uint64_t unnoted = 0;
  auto noteBytes = [&] {
    if (unnoted != 0)
      work.bytesRead.fetch_add(std::exchange(unnoted, 0), std::memory_order_relaxed);
  };
  chunk.countedEnd = chunk.start;
  LogReader reader{[&](char* into, size_t capacity) -> ReadOutcome {
    if (at == chunk.end) return {};
    if (work.cancelled.load(std::memory_order_relaxed)) {
      chunk.failed = true;
      return {};
    }
    // A line longer than the room for the chunk's lines is left to the stream too: a bad
    // tick's report would keep it whole.
    if (chunk.lineBytes > work.lineBytes ||
        at - chunk.countedEnd > std::max(work.lineBytes, LogReader::kBufferSize)) {
      chunk.full = true;
      return {};
    }
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(capacity, chunk.end - at));
    const ssize_t count = readAt(work.fd, into, wanted, at);
    if (count <= 0) {
      chunk.failed = true;
      return {};
    }
    const auto got = static_cast<size_t>(count);
    at += got;
    if (work.countsBytes && (unnoted += got) >= kBytesPerNote) noteBytes();
    if (const void* lineFeed = ::memrchr(into, '\n', got))
      chunk.countedEnd =
          at - got + static_cast<uint64_t>(static_cast<const char*>(lineFeed) - into) + 1;
    return {got, 0};
  }};

  Tally& tally = chunk.tally;
  tally.ticksPerWindow = work.ticksPerWindow;
  tally.printsProgress = work.printsProgress;
  tally.keepsRestarts = work.keepsRestarts;
  tally.awaitingFirstRecord = true;
  // The first progress line is the first record's.
  tally.noteProgress = [&chunk, first = true](int64_t window, int64_t below) mutable {
    chunk.lines.push_back(
        {window, below, 0, first ? ChunkLine::Kind::firstProgress : ChunkLine::Kind::progress});
    first = false;
    chunk.lineBytes += sizeof(ChunkLine);
  };
  LineSink sink;
  if (work.reports) {
    sink = [&chunk](std::string_view text) {
      chunk.lines.push_back({0, 0, text.size(), ChunkLine::Kind::text});
      chunk.texts.append(text);
      chunk.lineBytes += sizeof(ChunkLine) + text.size();
    };
  }
  CountEnd end = countLog(reader, tally, sink);
  if (end.readError != 0 || end.failure) chunk.failed = true;
  noteBytes();
}

/// The window offset and the current window where the next chunk begins.
struct Resolved {
  int64_t curWindow = 0;
  int64_t windowOffset = 0;
};

/// Prints the chunk's lines and adds its counts to the tally, which holds those of the chunks
/// before it; gives the windows where the next chunk begins.
Resolved resolveChunk(Chunk& chunk, Tally& tally, Resolved at, const LineSink& out) {
  const int64_t base = chunk.tally.restartBeforeRecords ? at.curWindow : at.windowOffset;
  // A progress line reads the count below from the tally: counts put aside are merged first.
  const bool printsProgress = std::any_of(chunk.lines.begin(), chunk.lines.end(), [](auto& line) {
    return line.kind != ChunkLine::Kind::text;
  });
  if (printsProgress && !tally.ppm.pending.empty()) mergePendingCounts(tally.ppm);
  size_t textStart = 0;
  for (const ChunkLine& line : chunk.lines) {
    if (line.kind == ChunkLine::Kind::text) {
      out(std::string_view(chunk.texts).substr(textStart, line.textLength));
      textStart += line.textLength;
      continue;
    }
    const int64_t window = wrappingAdd(base, line.window);
    if (line.kind == ChunkLine::Kind::firstProgress && window == at.curWindow) continue;
    printProgress(countOf(tally.ppm, wrappingAdd(window, -1)) + line.below, out);
  }
  takeTallyWindows(chunk.tally, [&](int64_t window, int64_t count) {
    deferredCountSlot(tally.ppm, wrappingAdd(base, window)) += count;
  });
  if (tally.keepsRestarts) {
    // A restart before the chunk's first record moved the offset to the window before it, if
    // the offset was not there already; the chunk's own restarts are relative to the base.
    if (chunk.tally.restartBeforeRecords && at.windowOffset != at.curWindow)
      noteRestartWindow(tally, at.curWindow);
    for (const int64_t window : takeRestartWindows(chunk.tally))
      noteRestartWindow(tally, wrappingAdd(base, window));
  }
  if (!chunk.tally.awaitingFirstRecord) at.curWindow = wrappingAdd(base, chunk.tally.curWindow);
  at.windowOffset = wrappingAdd(base, chunk.tally.windowOffset);
  return at;
}

/// The chunks of a file, counted on the pool ahead of the pass that puts them together in
/// order: at most two per worker wait or run at once. However the pass ends, every chunk
/// posted has ended before the queue goes.
class ChunkQueue {
 public:
  ChunkQueue(WorkerPool& pool, ChunkWork& work, std::vector<uint64_t> bounds)
      : pool_(pool), work_(work), bounds_(std::move(bounds)), ahead_(2 * size_t{pool.workers()}) {}
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;
  ~ChunkQueue() { finish(); }

  size_t size() const { return bounds_.size() - 1; }

  /// The next chunk in order, once counted; the one taken before goes. A task that failed (no
  /// memory) gives a failed chunk. `whileWaiting`, when set, is called every kProgressPoll.
  Chunk& next(const std::function<void()>& whileWaiting) {
    if (taken_) tasks_.pop_front();
    while (posted_ < size() && tasks_.size() < ahead_) post();
    auto& [handle, chunk] = tasks_.front();
    try {
      if (whileWaiting) {
        while (!pool_.waitOrRunFor(handle, kProgressPoll)) whileWaiting();
      } else {
        pool_.waitOrRun(handle);
      }
    } catch (...) {
      chunk->failed = true;
    }
    taken_ = true;
    return *chunk;
  }

  /// Cancels the chunks not yet counted and waits for those that run.
  void finish() {
    work_.cancelled = true;
    for (auto& task : tasks_) {
      try {
        pool_.waitOrRun(task.first);
      } catch (...) {  // NOLINT(bugprone-empty-catch): the chunk is not used
      }
    }
    tasks_.clear();
  }

 private:
  void post() {
    auto chunk = std::make_unique<Chunk>();
    chunk->start = bounds_[posted_];
    chunk->end = bounds_[posted_ + 1];
    ++posted_;
    Chunk* counted = chunk.get();
    tasks_.emplace_back(nullptr, std::move(chunk));
    tasks_.back().first = pool_.post([&work = work_, counted] { countChunk(work, *counted); });
  }

  WorkerPool& pool_;
  ChunkWork& work_;
  std::vector<uint64_t> bounds_;
  size_t ahead_;
  size_t posted_ = 0;
  bool taken_ = false;  ///< the front task's chunk has been handed out
  /// Posted and not yet gone, in order.
  std::deque<std::pair<WorkerPool::Handle, std::unique_ptr<Chunk>>> tasks_;
};

/// Makes the reader read the file on from `offset`, as from a fresh start.
bool restartReaderAt(LogReader& reader, uint64_t offset) {
  if (::lseek(reader.directFd, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  reader.position = reader.end = 0;
  reader.inPieces = false;
  reader.stopped = false;
  reader.stopError = 0;
  return true;
}

/// Makes the reader's note skip the first `bytes` of what it is told: bytes that the workers
/// read and it has been told already.
void skipNotedBytes(LogReader& reader, uint64_t bytes) {
  if (bytes == 0 || !reader.noteDirectRead) return;
  reader.noteDirectRead = [note = std::move(reader.noteDirectRead), bytes](size_t count) mutable {
    const uint64_t skipped = std::min<uint64_t>(bytes, count);
    bytes -= skipped;
    if (count == 0 || count > skipped) note(static_cast<size_t>(count - skipped));
  };
}

/// Counts [start, end) of the reader's file in chunks, and gives where the file is to be
/// read on from as one stream: `end`, or the end of what a chunk that stopped early counted.
uint64_t countChunks(LogReader& reader, Tally& tally, const LineSink& out, WorkerPool& pool,
                     uint64_t start, uint64_t end, const ParallelCountSettings& settings,
                     uint64_t alreadyNoted, uint64_t& noted) {
  const uint64_t chunkBytes = std::max<uint64_t>(
      settings.chunkBytes != 0 ? std::min(settings.chunkBytes, end - start)
                               : (end - start + pool.workers() - 1) / pool.workers(),
      1);
  ChunkWork work;
  work.fd = reader.directFd;
  work.ticksPerWindow = tally.ticksPerWindow;
  work.printsProgress = tally.printsProgress;
  work.reports = static_cast<bool>(out);
  work.keepsRestarts = tally.keepsRestarts;
  work.lineBytes = settings.eventBytes;
  work.countsBytes = static_cast<bool>(reader.noteDirectRead);
  std::function<void()> noteRead;
  if (reader.noteDirectRead) {
    // The first chunk reads the partial line of the first read again: told once.
    noteRead = [&] {
      uint64_t bytes = work.bytesRead.exchange(0);
      const uint64_t skipped = std::min(bytes, alreadyNoted);
      alreadyNoted -= skipped;
      bytes -= skipped;
      if (bytes != 0) {
        reader.noteDirectRead(static_cast<size_t>(bytes));
        noted += bytes;
      }
    };
  }

  ChunkQueue chunks(pool, work, chunkBounds(reader.directFd, start, end, chunkBytes));
  forgetCurrentWindow(tally);  // the counts move: no pointer into them is kept
  Resolved at{tally.curWindow, tally.windowOffset};
  uint64_t resumeAt = end;
  for (size_t i = 0; i < chunks.size(); ++i) {
    Chunk& chunk = chunks.next(noteRead);
    if (chunk.failed) {
      resumeAt = chunk.start;
      break;
    }
    at = resolveChunk(chunk, tally, at, out);
    if (chunk.full) {
      resumeAt = chunk.countedEnd;
      break;
    }
  }
  chunks.finish();
  if (noteRead) noteRead();
  // Counts put aside while adding a chunk's: the progress lines of the rest read every count.
  if (tally.printsProgress && out && !tally.ppm.pending.empty()) mergePendingCounts(tally.ppm);
  resumeCounting(tally, at.curWindow, at.windowOffset);
  return resumeAt;
}

}  // namespace

CountEnd countLogInParallel(LogReader& reader, Tally& tally, const LineSink& out, WorkerPool& pool,
                            const ParallelCountSettings& settings) {
  // The first read tells whether the log is plain and read straight from its descriptor.
  if (pool.workers() < 2 || !refillBuffer(reader) || reader.directFd < 0)
    return countLog(reader, tally, out);
  struct stat file {};
  const off_t offset = ::lseek(reader.directFd, 0, SEEK_CUR);
  if (::fstat(reader.directFd, &file) != 0 || !S_ISREG(file.st_mode) || offset < 0)
    return countLog(reader, tally, out);

  // The lines of the first read are counted here; the chunks start at the partial line after
  // them and end at the last line feed that the file holds now.
  const uint64_t firstRead = reader.end - reader.position;
  const size_t firstLines = reader.position;
  countBufferedLines(reader, tally, out);
  const uint64_t start = static_cast<uint64_t>(offset) - (reader.end - reader.position);
  const auto size = static_cast<uint64_t>(file.st_size);
  if (size < start || size - start < std::max<uint64_t>(settings.smallestFile, 1))
    return countLog(reader, tally, out);
  // A log of a new window every few lines spends its time in the tally, and the pass in order
  // would add every chunk's windows to it once more: it is counted as one stream.
  const size_t windows = tally.ppm.windows + tally.ppm.pending.size();
  if (windows * settings.bytesPerWindow > reader.position - firstLines)
    return countLog(reader, tally, out);
  const uint64_t end = lastLineEnd(reader.directFd, start, size);
  if (end == start) return countLog(reader, tally, out);

  // What the reader's note has been told: the first read, and every byte the workers read.
  uint64_t noted = firstRead;
  const uint64_t resumeAt = countChunks(reader, tally, out, pool, start, end, settings,
                                        static_cast<uint64_t>(offset) - start, noted);
  // The rest as one stream, its bytes told to the note once past those told already.
  const uint64_t firstOffset = static_cast<uint64_t>(offset) - firstRead;
  if (noted > resumeAt - firstOffset) skipNotedBytes(reader, noted - (resumeAt - firstOffset));
  if (!restartReaderAt(reader, resumeAt)) return {errno};
  return countLog(reader, tally, out);
}
