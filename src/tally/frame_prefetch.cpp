#include "tally/frame_prefetch.h"

#if PPM_HAVE_ZSTD

// The frame header parser is in the part of the API that libzstd marks experimental.
#define ZSTD_STATIC_LINKING_ONLY
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <span>
#include <string>
#include <utility>

#include "tally/zstd_stream.h"

namespace {

constexpr uint32_t kFrameMagic = 0xFD2FB528;
constexpr uint32_t kSkippableMagic = 0x184D2A50;  ///< the low four bits are free
constexpr uint64_t kBlockHeaderBytes = 3;
constexpr uint64_t kChecksumBytes = 4;

/// pread(2) of exactly `count` bytes, retried when interrupted or short; false when the file
/// has fewer or a read fails.
bool readExactly(int fd, void* into, size_t count, uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  while (count > 0) {
    const ssize_t got = ::pread(fd, bytes, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

uint32_t littleEndian(const unsigned char* bytes, size_t count) {
  uint32_t value = 0;
  for (size_t i = count; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

/// Where a zstd frame ends, and the most text it can decode to.
struct FrameExtent {
  uint64_t end = 0;
  uint64_t mostText = 0;
};

/// The extent of the zstd frame that begins at `at` (its magic read), found from its block
/// headers; nothing when a header makes no sense or the frame passes the file's end.
std::optional<FrameExtent> frameExtent(int fd, uint64_t at, uint64_t fileBytes) {
  std::array<unsigned char, ZSTD_FRAMEHEADERSIZE_MAX> header{};
  const size_t headerRead = static_cast<size_t>(std::min<uint64_t>(header.size(), fileBytes - at));
  if (!readExactly(fd, header.data(), headerRead, at)) return std::nullopt;
  ZSTD_frameHeader frame{};
  if (ZSTD_getFrameHeader(&frame, header.data(), headerRead) != 0) return std::nullopt;
  uint64_t end = at + frame.headerSize;
  uint64_t blocks = 0;
  for (bool last = false; !last; ++blocks) {
    std::array<unsigned char, kBlockHeaderBytes> block{};
    if (end + kBlockHeaderBytes > fileBytes || !readExactly(fd, block.data(), block.size(), end))
      return std::nullopt;
    const uint32_t bits = littleEndian(block.data(), block.size());
    const uint32_t type = (bits >> 1) & 3;
    const uint32_t size = bits >> 3;
    if (type == 3 || size > ZSTD_BLOCKSIZE_MAX) return std::nullopt;
    last = (bits & 1) != 0;
    end += kBlockHeaderBytes + (type == 1 ? 1 : size);  // an RLE block holds its one byte
  }
  if (frame.checksumFlag != 0) end += kChecksumBytes;
  if (end > fileBytes) return std::nullopt;
  // A block decodes to at most its largest size; a declared size is the frame's own word.
  const uint64_t mostText = frame.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN
                                ? frame.frameContentSize
                                : blocks * ZSTD_BLOCKSIZE_MAX;
  return FrameExtent{end, mostText};
}

/// The text of the one frame in `bytes`, decoded whole into `text`, its length, or nothing
/// when it is damaged, is not exactly one frame or has more text than `text` holds.
std::optional<size_t> decodeFrame(const std::string& bytes, std::span<char> text) {
  std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (context == nullptr) return std::nullopt;
  if (ZSTD_isError(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kZstdWindowLogMax)))
    return std::nullopt;
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  ZSTD_outBuffer out{text.data(), text.size(), 0};
  for (;;) {
    const size_t before = in.pos + out.pos;
    const size_t result = ZSTD_decompressStream(context.get(), &out, &in);
    if (ZSTD_isError(result)) return std::nullopt;
    if (result == 0) break;
    if (in.pos + out.pos == before) return std::nullopt;  // cut, or more text than room
  }
  if (in.pos != in.size) return std::nullopt;
  return out.pos;
}

}  // namespace

struct FramePrefetch::Job {
  uint64_t offset = 0;
  uint64_t bytes = 0;
  size_t mostText = 0;
  std::unique_ptr<char[]> text;  ///< room for the most text, its pages touched as decoded
  std::optional<size_t> textBytes;
  WorkerPool::Handle handle;
};

FramePrefetch::FramePrefetch(int fd, uint64_t from, uint64_t fileBytes, WorkerPool& pool)
    : fd_(fd), scanAt_(from), fileBytes_(fileBytes), pool_(pool), ahead_(pool.workers()) {}

FramePrefetch::~FramePrefetch() {
  for (const std::unique_ptr<Job>& job : jobs_) {
    try {
      pool_.wait(job->handle);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the frame is not used
    }
  }
}

bool FramePrefetch::postNext() {
  while (!scanEnded_ && scanAt_ + 4 <= fileBytes_) {
    std::array<unsigned char, 8> head{};
    const bool skippableHeader = scanAt_ + head.size() <= fileBytes_;
    if (!readExactly(fd_, head.data(), skippableHeader ? head.size() : 4, scanAt_)) break;
    const uint32_t magic = littleEndian(head.data(), 4);
    if ((magic & ~uint32_t{0xF}) == kSkippableMagic && skippableHeader) {
      scanAt_ += head.size() + littleEndian(head.data() + 4, 4);
      continue;
    }
    if (magic != kFrameMagic) break;
    const std::optional<FrameExtent> extent = frameExtent(fd_, scanAt_, fileBytes_);
    if (!extent) break;
    const uint64_t frameStart = std::exchange(scanAt_, extent->end);
    // A frame of more text than is held is left to the input's decoder (one frame of a whole
    // file, as zstd writes it without -T): the scan goes on past it.
    if (extent->mostText > kMostFrameText) continue;
    auto job = std::make_unique<Job>();
    job->offset = frameStart;
    job->bytes = extent->end - frameStart;
    job->mostText = static_cast<size_t>(extent->mostText);
    Job* posted = job.get();
    const int fd = fd_;
    jobs_.push_back(std::move(job));
    jobs_.back()->handle = pool_.post([posted, fd] {
      std::string bytes(static_cast<size_t>(posted->bytes), '\0');
      posted->text = std::make_unique_for_overwrite<char[]>(posted->mostText);
      if (readExactly(fd, bytes.data(), bytes.size(), posted->offset))
        posted->textBytes = decodeFrame(bytes, {posted->text.get(), posted->mostText});
    });
    return true;
  }
  scanEnded_ = true;
  return false;
}

std::optional<FramePrefetch::Frame> FramePrefetch::take(uint64_t offset) {
  // Frames the input decoded itself (after one that it had to) go unused.
  while (!jobs_.empty() && jobs_.front()->offset < offset) {
    try {
      pool_.waitOrRun(jobs_.front()->handle);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the frame is not used
    }
    jobs_.pop_front();
  }
  while (jobs_.size() < ahead_ && postNext()) {
  }
  if (jobs_.empty() || jobs_.front()->offset != offset) return std::nullopt;
  std::unique_ptr<Job> job = std::move(jobs_.front());
  jobs_.pop_front();
  try {
    pool_.waitOrRun(job->handle);
  } catch (...) {
    return std::nullopt;  // no memory for it: the input decodes it itself
  }
  while (jobs_.size() < ahead_ && postNext()) {
  }
  if (!job->textBytes) return std::nullopt;
  return Frame{job->bytes, std::move(job->text), *job->textBytes};
}

#else

struct FramePrefetch::Job {};

FramePrefetch::FramePrefetch(int fd, uint64_t from, uint64_t fileBytes, WorkerPool& pool)
    : fd_(fd), scanAt_(from), fileBytes_(fileBytes), pool_(pool), ahead_(0) {}
FramePrefetch::~FramePrefetch() = default;
bool FramePrefetch::postNext() { return false; }
std::optional<FramePrefetch::Frame> FramePrefetch::take(uint64_t) { return std::nullopt; }

#endif
