#include "tally/member_prefetch.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#if PPM_HAVE_ZSTD
// The frame header parser is in the part of the API that libzstd marks experimental.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "tally/zstd_stream.h"
#endif
#if PPM_HAVE_BZIP2
#include <bzlib.h>
#endif

#include "tally/positioned_read.h"

namespace {

#if PPM_HAVE_ZSTD
constexpr uint32_t kFrameMagic = 0xFD2FB528;
constexpr uint32_t kSkippableMagic = 0x184D2A50;  ///< the low four bits are free
constexpr uint64_t kBlockHeaderBytes = 3;
constexpr uint64_t kChecksumBytes = 4;

/// The end of the zstd frame that begins at `at` (its magic read), found from its block
/// headers; nothing when a header makes no sense or the frame passes the file's end.
std::optional<uint64_t> zstdEnd(int fd, uint64_t at, uint64_t fileBytes) {
  std::array<unsigned char, ZSTD_FRAMEHEADERSIZE_MAX> header{};
  const size_t headerRead = static_cast<size_t>(std::min<uint64_t>(header.size(), fileBytes - at));
  if (!readExactly(fd, header.data(), headerRead, at)) return std::nullopt;
  ZSTD_frameHeader frame{};
  if (ZSTD_getFrameHeader(&frame, header.data(), headerRead) != 0) return std::nullopt;
  // A frame that says it holds more text than is held (zstd's one frame of a whole file, as
  // it writes it without -T) ends the scan at once, without a look at its blocks.
  if (frame.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN &&
      frame.frameContentSize > MemberPrefetch::kMostFrameText)
    return std::nullopt;
  uint64_t end = at + frame.headerSize;
  for (bool last = false; !last;) {
    std::array<unsigned char, kBlockHeaderBytes> block{};
    if (end + kBlockHeaderBytes > fileBytes || !readExactly(fd, block.data(), block.size(), end))
      return std::nullopt;
    // The block header: 24 bits, little-endian.
    const uint32_t bits = uint32_t{block[0]} | uint32_t{block[1]} << 8 | uint32_t{block[2]} << 16;
    const uint32_t type = (bits >> 1) & 3;
    const uint32_t size = bits >> 3;
    if (type == 3 || size > ZSTD_BLOCKSIZE_MAX) return std::nullopt;
    last = (bits & 1) != 0;
    end += kBlockHeaderBytes + (type == 1 ? 1 : size);  // an RLE block holds its one byte
  }
  if (frame.checksumFlag != 0) end += kChecksumBytes;
  if (end > fileBytes) return std::nullopt;
  return end;
}

#endif

#if PPM_HAVE_BZIP2
/// "BZh", the level, and the first block's magic: how every stream with any text begins.
constexpr size_t kStreamStartBytes = 10;

bool isStreamStart(const unsigned char* bytes) {
  return std::memcmp(bytes, "BZh", 3) == 0 && bytes[3] >= '1' && bytes[3] <= '9' &&
         std::memcmp(bytes + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0;
}

/// The first offset after `from` and before `limit` where a bzip2 stream starts, or `limit`.
uint64_t nextStreamStart(int fd, uint64_t from, uint64_t limit) {
  constexpr size_t kPiece = size_t{1} << 20;
  std::string piece(kPiece + kStreamStartBytes, '\0');
  for (uint64_t at = from + 1; at + kStreamStartBytes <= limit;) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(piece.size(), limit - at));
    if (!readExactly(fd, piece.data(), wanted, at)) return limit;
    const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
    for (size_t i = 0; i + kStreamStartBytes <= wanted; ++i) {
      const void* found = std::memchr(bytes + i, 'B', wanted - kStreamStartBytes + 1 - i);
      if (found == nullptr) break;
      i = static_cast<size_t>(static_cast<const unsigned char*>(found) - bytes);
      if (isStreamStart(bytes + i)) return at + i;
    }
    at += wanted - kStreamStartBytes + 1;
  }
  return limit;
}

/// The end of the bzip2 stream that begins at `at`: the next stream's start, or the end of the
/// file; nothing when no stream starts at `at` or it passes kMostMemberBytes.
std::optional<uint64_t> bzip2End(int fd, uint64_t at, uint64_t fileBytes) {
  std::array<unsigned char, kStreamStartBytes> head{};
  if (at + head.size() > fileBytes || !readExactly(fd, head.data(), head.size(), at) ||
      !isStreamStart(head.data()))
    return std::nullopt;
  const uint64_t limit =
      std::min(fileBytes, at + MemberPrefetch::kMostMemberBytes + kStreamStartBytes);
  const uint64_t end = nextStreamStart(fd, at, limit);
  if (end == limit && limit != fileBytes) return std::nullopt;
  return end;
}

#endif

constexpr size_t kGzipFixedHeader = 10;
constexpr size_t kGzipTrailer = 8;
constexpr unsigned char kGzipExtraFlag = 0x04;

/// The end of the gzip member that begins at `at` as bgzip writes it: its extra field holds the
/// subfield "BC" of two bytes, the member's size less one; and in `text` the size of its text
/// as its trailer says. Nothing for any other member.
std::optional<uint64_t> bgzipEnd(int fd, uint64_t at, uint64_t fileBytes, uint64_t& text) {
  std::array<unsigned char, kGzipFixedHeader + 2> header{};
  if (fileBytes - at < header.size() || !readExactly(fd, header.data(), header.size(), at) ||
      header[0] != 0x1F || header[1] != 0x8B || (header[3] & kGzipExtraFlag) == 0)
    return std::nullopt;
  const size_t extraBytes = size_t{header[10]} | size_t{header[11]} << 8;
  std::vector<unsigned char> extra(extraBytes);
  if (fileBytes - at - header.size() < extraBytes ||
      !readExactly(fd, extra.data(), extraBytes, at + header.size()))
    return std::nullopt;
  for (size_t field = 0; field + 4 <= extraBytes;) {
    const size_t fieldBytes = size_t{extra[field + 2]} | size_t{extra[field + 3]} << 8;
    if (extra[field] == 'B' && extra[field + 1] == 'C' && fieldBytes == 2 &&
        field + 6 <= extraBytes) {
      const uint64_t size = uint64_t{extra[field + 4]} + (uint64_t{extra[field + 5]} << 8) + 1;
      std::array<unsigned char, 4> textSize{};
      if (size < header.size() + extraBytes + kGzipTrailer || size > fileBytes - at ||
          !readExactly(fd, textSize.data(), textSize.size(), at + size - textSize.size()))
        return std::nullopt;
      text = littleEndian32(textSize.data());
      return at + size;
    }
    field += 4 + fieldBytes;
  }
  return std::nullopt;
}

/// The end of the member of `format` at `at`, with skippable frames before it passed (and `at`
/// moved past them), and in `text` the size of its text where its headers say it (bgzip's),
/// else 0; nothing where the scan stops.
std::optional<uint64_t> memberEnd(LogFormat format, int fd, uint64_t& at, uint64_t fileBytes,
                                  uint64_t& text) {
  text = 0;
#if PPM_HAVE_ZSTD
  while (format == LogFormat::zstd && at + 4 <= fileBytes) {
    std::array<unsigned char, 8> head{};
    const bool whole = at + head.size() <= fileBytes;
    if (!readExactly(fd, head.data(), whole ? head.size() : 4, at)) return std::nullopt;
    const uint32_t magic = littleEndian32(head.data());
    if ((magic & ~uint32_t{0xF}) == kSkippableMagic && whole) {
      at += head.size() + littleEndian32(head.data() + 4);
      continue;
    }
    if (magic != kFrameMagic) return std::nullopt;
    return zstdEnd(fd, at, fileBytes);
  }
#endif
#if PPM_HAVE_BZIP2
  if (format == LogFormat::bzip2) return bzip2End(fd, at, fileBytes);
#endif
  if (format == LogFormat::gzip) return bgzipEnd(fd, at, fileBytes, text);
  (void)fd, (void)at, (void)fileBytes;
  return std::nullopt;
}

/// The text of a run of members, decoded from their compressed bytes, each to exactly its end;
/// the bytes are read from the file a piece at a time.
class RunText {
 public:
  static constexpr size_t kPieceBytes = size_t{256} << 10;

  /// `ends`: where each member ends, from `offset` in the file.
  RunText(LogDecoder& decoder, int fd, uint64_t offset, const std::vector<uint64_t>& ends)
      : decoder_(decoder),
        fd_(fd),
        offset_(offset),
        ends_(ends),
        bytes_(std::make_unique_for_overwrite<unsigned char[]>(kPieceBytes)) {}

  /// Up to `capacity` bytes of the text; at its end nothing; EIO where a read fails, and
  /// EBADMSG where a member is damaged, cut or ends elsewhere than the scan found.
  ReadOutcome read(char* into, size_t capacity) {
    while (member_ < ends_.size()) {
      const uint64_t end = ends_[member_];
      // A decoder may hold text after taking all of its member's bytes: it is asked again.
      if (start_ == end_ && at_ < end && !readOn()) return {0, EIO};
      // The decoder sees the bytes of its member only.
      const auto available = static_cast<size_t>(std::min<uint64_t>(end_ - start_, end - at_));
      DecodeStep step = decoder_.decode({bytes_.get() + start_, available}, {into, capacity});
      start_ += step.consumed;
      at_ += step.consumed;
      if (step.state == DecodeState::damaged) return {0, EBADMSG};
      if (step.state == DecodeState::ended) {
        if (at_ != end) return {0, EBADMSG};
        ++member_;
      } else if (step.consumed == 0 && step.produced == 0) {
        // No progress: more of the member's bytes, or, with all of them there, it is cut.
        if (at_ + available == end || !readOn()) return {0, EBADMSG};
      }
      if (step.produced != 0) return {step.produced, 0};
    }
    return {};
  }

 private:
  /// Moves the bytes not yet decoded to the front and reads more after them, up to the run's
  /// end; false when a read fails or there is nothing more to read.
  bool readOn() {
    const uint64_t runEnd = ends_.back();
    const uint64_t buffered = at_ + (end_ - start_);
    if (buffered == runEnd || (start_ == 0 && end_ == kPieceBytes)) return false;
    std::memmove(bytes_.get(), bytes_.get() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    const auto wanted =
        static_cast<size_t>(std::min<uint64_t>(kPieceBytes - end_, runEnd - buffered));
    if (!readExactly(fd_, bytes_.get() + end_, wanted, offset_ + buffered)) return false;
    end_ += wanted;
    return true;
  }

  LogDecoder& decoder_;
  int fd_;
  uint64_t offset_;
  const std::vector<uint64_t>& ends_;
  std::unique_ptr<unsigned char[]> bytes_;
  size_t start_ = 0;  ///< the bytes read and not yet decoded: start_ to end_
  size_t end_ = 0;
  uint64_t at_ = 0;  ///< where bytes_[start_] stands in the run
  size_t member_ = 0;
};

/// Keeps in `tail` the text after the last line feed, given the text in pieces.
void keepTail(std::string& tail, const char* text, size_t count) {
  if (const void* lineFeed = ::memrchr(text, '\n', count)) {
    const auto after = static_cast<size_t>(static_cast<const char*>(lineFeed) - text) + 1;
    tail.assign(text + after, count - after);
  } else {
    tail.append(text, count);
  }
}

}  // namespace

bool MemberPrefetch::decodesAhead(LogFormat format) {
  return format == LogFormat::gzip || (format == LogFormat::zstd && PPM_HAVE_ZSTD != 0) ||
         (format == LogFormat::bzip2 && PPM_HAVE_BZIP2 != 0);
}

struct MemberPrefetch::Job {
  uint64_t offset = 0;
  std::vector<uint64_t> ends;  ///< where each member ends, from `offset`
  std::optional<Run> run;      ///< once decoded and counted whole and without fault
  bool full = false;           ///< its head, or its chunk, passed the bound
  WorkerPool::Handle handle;
};

std::unique_ptr<LogDecoder> MemberPrefetch::takeDecoder() {
  {
    const std::lock_guard<std::mutex> lock(decodersMutex_);
    if (!spareDecoders_.empty()) {
      std::unique_ptr<LogDecoder> decoder = std::move(spareDecoders_.back());
      spareDecoders_.pop_back();
      return decoder;
    }
  }
  return newLogDecoder(format_);
}

void MemberPrefetch::decodeRun(Job& job) {
  if (cancelled_.load(std::memory_order_relaxed)) return;
  // A decoder is taken only while a run is decoded, so that the runs waiting hold none.
  std::unique_ptr<LogDecoder> decoder = takeDecoder();
  if (decoder == nullptr) return;
  RunText text(*decoder, fd_, job.offset, job.ends);
  countRun(job, [&text](char* into, size_t capacity) { return text.read(into, capacity); });
  if (job.run) {
    // It ended well: ready for another member.
    const std::lock_guard<std::mutex> lock(decodersMutex_);
    spareDecoders_.push_back(std::move(decoder));
  }
}

void MemberPrefetch::countRun(Job& job, const ReadSource& text) const {
  Run run;
  run.compressedBytes = job.ends.back();

  // The head, up to the first line feed, and the text read with it.
  std::array<char, LogReader::kBufferSize> piece{};
  size_t pieceAt = 0;
  size_t pieceEnd = 0;
  while (pieceEnd == 0) {
    const ReadOutcome got = text(piece.data(), piece.size());
    if (got.error != 0 || cancelled_.load(std::memory_order_relaxed)) return;
    if (got.count == 0) {
      job.run = std::move(run);  // no line feed: all of it is the head
      return;
    }
    const void* lineFeed = std::memchr(piece.data(), '\n', got.count);
    const size_t headBytes =
        lineFeed == nullptr
            ? got.count
            : static_cast<size_t>(static_cast<const char*>(lineFeed) - piece.data()) + 1;
    run.head.append(piece.data(), headBytes);
    if (lineFeed != nullptr) {
      pieceAt = headBytes;
      pieceEnd = got.count;
    } else if (run.head.size() > std::max(rules_.lineBytes, LogReader::kBufferSize)) {
      job.full = true;
      return;
    }
  }

  auto chunk = std::make_unique<LogChunk>();
  chunk->start = run.head.size();
  chunk->end = UINT64_MAX;  // wherever the text ends
  countChunk(rules_, *chunk, [&](char* into, size_t capacity, uint64_t) -> ReadOutcome {
    if (cancelled_.load(std::memory_order_relaxed)) return {0, ECANCELED};
    ReadOutcome got;
    if (pieceAt < pieceEnd) {
      got.count = std::min(capacity, pieceEnd - pieceAt);
      std::memcpy(into, piece.data() + pieceAt, got.count);
      pieceAt += got.count;
    } else {
      got = text(into, capacity);
    }
    keepTail(run.tail, into, got.count);
    return got;
  });
  if (chunk->failed) return;
  if (chunk->full) {
    job.full = true;
    return;
  }
  run.lines = std::move(chunk);
  job.run = std::move(run);
}

MemberPrefetch::MemberPrefetch(LogFormat format, int fd, uint64_t from, uint64_t fileBytes,
                               WorkerPool& pool, const ChunkRules& rules, uint64_t runBytes)
    : format_(format),
      fd_(fd),
      scanAt_(from),
      fileBytes_(fileBytes),
      pool_(pool),
      rules_(rules),
      runBytes_(runBytes),
      ahead_(2 * size_t{pool.workers()}) {}

MemberPrefetch::~MemberPrefetch() {
  cancelled_ = true;
  for (const std::unique_ptr<Job>& job : jobs_) {
    try {
      pool_.waitOrRun(job->handle);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the run is not used
    }
  }
}

std::optional<MemberPrefetch::Extent> MemberPrefetch::nextMember() {
  if (nextExtent_) return std::exchange(nextExtent_, std::nullopt);
  while (!scanEnded_) {
    uint64_t start = scanAt_;
    uint64_t text = 0;
    const std::optional<uint64_t> end = memberEnd(format_, fd_, start, fileBytes_, text);
    if (!end) break;
    scanAt_ = *end;
    // A member of more than is held is left to the input's decoder: the scan goes on past it.
    if (*end - start <= kMostMemberBytes) return Extent{start, *end, text};
  }
  scanEnded_ = true;
  return std::nullopt;
}

bool MemberPrefetch::postNext() {
  const std::optional<Extent> first = nextMember();
  if (!first) return false;
  auto job = std::make_unique<Job>();
  job->offset = first->start;
  job->ends.push_back(first->end - first->start);
  // Small members that follow one another are decoded together, up to a run's bytes and, where
  // the members tell it, its text: a log that compresses very well still comes in many runs.
  uint64_t text = first->text;
  while (job->ends.back() < runBytes_ && text < kRunText) {
    const std::optional<Extent> next = nextMember();
    if (!next) break;
    if (next->start != job->offset + job->ends.back() || next->end - job->offset > runBytes_) {
      nextExtent_ = next;
      break;
    }
    job->ends.push_back(next->end - job->offset);
    text += next->text;
  }
  Job* posted = job.get();
  jobs_.push_back(std::move(job));
  jobs_.back()->handle = pool_.post([posted, this] { decodeRun(*posted); });
  return true;
}

void MemberPrefetch::stop() {
  scanEnded_ = true;
  nextExtent_.reset();
  cancelled_ = true;
}

std::optional<MemberPrefetch::Run> MemberPrefetch::take(uint64_t offset) {
  // Runs that the input decoded itself (after one that it had to) go unused.
  while (!jobs_.empty() && jobs_.front()->offset < offset) {
    try {
      pool_.waitOrRun(jobs_.front()->handle);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the run is not used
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
  if (job->full) stop();
  while (jobs_.size() < ahead_ && postNext()) {
  }
  if (!job->run) return std::nullopt;
  return std::move(job->run);
}
