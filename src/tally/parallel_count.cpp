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

#include "tally/log_chunk.h"
#include "tally/log_counter.h"
#include "tally/positioned_read.h"

namespace {

/// How often the bytes that the workers read are handed to the reader's note meanwhile: a
/// progress meter that looks at its clock once in sixteen full reads still redraws ten times
/// a second.
constexpr auto kProgressPoll = std::chrono::milliseconds(6);
constexpr uint64_t kBytesPerNote = uint64_t{1} << 20;

/// The file is split into a few chunks per worker: a worker that a busy machine slows down
/// then holds up the end of the count by a short chunk, not by a whole share of the file.
constexpr uint64_t kChunksPerWorker = 4;
/// But not below a megabyte: each chunk costs its task and its own tally (more workers than
/// processors would otherwise cut a file into pieces that cost more than they count).
constexpr uint64_t kSmallestChunk = uint64_t{1} << 20;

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
    if (!readExactly(fd, bytes.data(), wanted, at)) return from;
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

/// What the chunks of a file share with the thread that puts them together.
struct ChunkWork {
  int fd = -1;
  ChunkRules rules;
  bool countsBytes = false;  ///< whether the reader's note is told the bytes read
  /// Bytes read and not yet handed to the reader's note. Each chunk adds what it read once in
  /// kBytesPerNote: counted at every read, the one cache line would go from core to core.
  std::atomic<uint64_t> bytesRead{0};
  std::atomic<bool> cancelled{false};
};

/// Counts the chunk of the file. A read that fails or gives less than the file held when it
/// was split, or a cancelled chunk, fails it: the file is then counted from its start as one
/// stream.
void countFileChunk(ChunkWork& work, LogChunk& chunk) {
  uint64_t unnoted = 0;
  auto noteBytes = [&] {
    if (unnoted != 0)
      work.bytesRead.fetch_add(std::exchange(unnoted, 0), std::memory_order_relaxed);
  };
  countChunk(work.rules, chunk, [&](char* into, size_t capacity, uint64_t at) -> ReadOutcome {
    if (work.cancelled.load(std::memory_order_relaxed)) return {0, ECANCELED};
    const ssize_t count = readAt(work.fd, into, capacity, at);
    if (count <= 0) return {0, count < 0 ? errno : EIO};
    const auto got = static_cast<size_t>(count);
    if (work.countsBytes && (unnoted += got) >= kBytesPerNote) noteBytes();
    return {got, 0};
  });
  noteBytes();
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
  LogChunk& next(const std::function<void()>& whileWaiting) {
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
    auto chunk = std::make_unique<LogChunk>();
    chunk->start = bounds_[posted_];
    chunk->end = bounds_[posted_ + 1];
    ++posted_;
    LogChunk* counted = chunk.get();
    tasks_.emplace_back(nullptr, std::move(chunk));
    tasks_.back().first = pool_.post([&work = work_, counted] { countFileChunk(work, *counted); });
  }

  WorkerPool& pool_;
  ChunkWork& work_;
  std::vector<uint64_t> bounds_;
  size_t ahead_;
  size_t posted_ = 0;
  bool taken_ = false;  ///< the front task's chunk has been handed out
  /// Posted and not yet gone, in order.
  std::deque<std::pair<WorkerPool::Handle, std::unique_ptr<LogChunk>>> tasks_;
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
  const uint64_t chunkCount = kChunksPerWorker * uint64_t{pool.workers()};
  const uint64_t chunkBytes =
      settings.chunkBytes != 0
          ? std::max<uint64_t>(std::min(settings.chunkBytes, end - start), 1)
          : std::max((end - start + chunkCount - 1) / chunkCount, kSmallestChunk);
  ChunkWork work;
  work.fd = reader.directFd;
  work.rules = chunkRulesOf(tally, out, settings.eventBytes);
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
  uint64_t resumeAt = end;
  for (size_t i = 0; i < chunks.size(); ++i) {
    LogChunk& chunk = chunks.next(noteRead);
    if (chunk.failed) {
      resumeAt = chunk.start;
      break;
    }
    resolveChunkHere(chunk, tally, out);
    if (chunk.full) {
      resumeAt = chunk.countedEnd;
      break;
    }
  }
  chunks.finish();
  if (noteRead) noteRead();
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

void countMembersInChunks(LogInput& input, Tally& tally, const LineSink& out,
                          const ParallelCountSettings& settings) {
  input.countAheadOnPool(chunkRulesOf(tally, out, settings.eventBytes),
                         [&tally, out](LogChunk& chunk) { resolveChunkHere(chunk, tally, out); });
}
