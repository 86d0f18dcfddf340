#include "tally/member_prefetch.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#if PPM_HAVE_ZSTD
// The frame header parser is in the part of the API that libzstd marks experimental.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "tally/zstd_stream.h"
#endif
#if PPM_HAVE_BZIP2
#include <bzlib.h>
#endif

namespace {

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

/// Where a member ends, and the most text it can decode to.
struct Extent {
  uint64_t end = 0;
  uint64_t mostText = 0;
};

#if PPM_HAVE_ZSTD
constexpr uint32_t kFrameMagic = 0xFD2FB528;
constexpr uint32_t kSkippableMagic = 0x184D2A50;  ///< the low four bits are free
constexpr uint64_t kBlockHeaderBytes = 3;
constexpr uint64_t kChecksumBytes = 4;

/// The extent of the zstd frame that begins at `at` (its magic read), found from its block
/// headers; nothing when a header makes no sense or the frame passes the file's end.
std::optional<Extent> zstdExtent(int fd, uint64_t at, uint64_t fileBytes) {
  std::array<unsigned char, ZSTD_FRAMEHEADERSIZE_MAX> header{};
  const size_t headerRead = static_cast<size_t>(std::min<uint64_t>(header.size(), fileBytes - at));
  if (!readExactly(fd, header.data(), headerRead, at)) return std::nullopt;
  ZSTD_frameHeader frame{};
  if (ZSTD_getFrameHeader(&frame, header.data(), headerRead) != 0) return std::nullopt;
  // A frame that says it holds more text than is held (zstd's one frame of a whole file, as
  // it writes it without -T) ends the scan at once, without a look at its blocks.
  if (frame.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN &&
      frame.frameContentSize > MemberPrefetch::kMostMemberText)
    return std::nullopt;
  uint64_t end = at + frame.headerSize;
  uint64_t blocks = 0;
  for (bool last = false; !last; ++blocks) {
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
  // A block decodes to at most its largest size; a declared size is the frame's own word.
  const uint64_t mostText = frame.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN
                                ? frame.frameContentSize
                                : blocks * ZSTD_BLOCKSIZE_MAX;
  return Extent{end, mostText};
}

/// The text of the one frame in `bytes`, decoded whole into `text`, its length, or nothing
/// when it is damaged, is not exactly one frame or has more text than `text` holds.
std::optional<size_t> decodeZstd(const std::string& bytes, std::span<char> text) {
  // One context per worker thread, kept from frame to frame: its window is not mapped and
  // faulted in again for every frame.
  thread_local std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(nullptr, ZSTD_freeDCtx);
  if (context == nullptr) context.reset(ZSTD_createDCtx());
  if (context == nullptr) return std::nullopt;
  ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_only);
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

/// The extent of the bzip2 stream that begins at `at`: up to the next stream's start, or the
/// end of the file; nothing when no stream starts at `at` or it passes kMostMemberBytes.
std::optional<Extent> bzip2Extent(int fd, uint64_t at, uint64_t fileBytes) {
  std::array<unsigned char, kStreamStartBytes> head{};
  if (at + head.size() > fileBytes || !readExactly(fd, head.data(), head.size(), at) ||
      !isStreamStart(head.data()))
    return std::nullopt;
  const uint64_t limit =
      std::min(fileBytes, at + MemberPrefetch::kMostMemberBytes + kStreamStartBytes);
  const uint64_t end = nextStreamStart(fd, at, limit);
  if (end == limit && limit != fileBytes) return std::nullopt;
  return Extent{end, MemberPrefetch::kMostMemberText};
}

/// The text of the one stream in `bytes`, decoded whole into `text`, its length, or nothing
/// when it is damaged, is not exactly one stream or has more text than `text` holds.
std::optional<size_t> decodeBzip2(const std::string& bytes, std::span<char> text) {
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return std::nullopt;
  stream.next_in = const_cast<char*>(bytes.data());
  stream.avail_in = static_cast<unsigned>(bytes.size());  // at most kMostMemberBytes + 10
  size_t produced = 0;
  int result = BZ_OK;
  while (result == BZ_OK) {
    const unsigned before = stream.avail_in;
    const size_t room = std::min<size_t>(text.size() - produced, UINT_MAX);
    stream.next_out = text.data() + produced;
    stream.avail_out = static_cast<unsigned>(room);
    result = BZ2_bzDecompress(&stream);
    produced += room - stream.avail_out;
    if (result == BZ_OK && stream.avail_in == before && stream.avail_out == room) break;
  }
  BZ2_bzDecompressEnd(&stream);
  if (result != BZ_STREAM_END || stream.avail_in != 0) return std::nullopt;
  return produced;
}
#endif

/// The extent of the member of `format` at `at`, with skippable frames before it passed (and
/// `at` moved past them); nothing where the scan stops.
std::optional<Extent> memberExtent(LogFormat format, int fd, uint64_t& at, uint64_t fileBytes) {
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
    return zstdExtent(fd, at, fileBytes);
  }
#endif
#if PPM_HAVE_BZIP2
  if (format == LogFormat::bzip2) return bzip2Extent(fd, at, fileBytes);
#endif
  (void)fd, (void)at, (void)fileBytes;
  return std::nullopt;
}

std::optional<size_t> decodeMember(LogFormat format, const std::string& bytes,
                                   std::span<char> text) {
#if PPM_HAVE_ZSTD
  if (format == LogFormat::zstd) return decodeZstd(bytes, text);
#endif
#if PPM_HAVE_BZIP2
  if (format == LogFormat::bzip2) return decodeBzip2(bytes, text);
#endif
  (void)format, (void)bytes, (void)text;
  return std::nullopt;
}

}  // namespace

bool MemberPrefetch::decodesAhead(LogFormat format) {
  return (format == LogFormat::zstd && PPM_HAVE_ZSTD != 0) ||
         (format == LogFormat::bzip2 && PPM_HAVE_BZIP2 != 0);
}

struct MemberPrefetch::Job {
  uint64_t offset = 0;
  uint64_t bytes = 0;
  size_t mostText = 0;
  std::unique_ptr<char[]> text;  ///< room for the most text, its pages touched as decoded
  std::optional<size_t> textBytes;
  WorkerPool::Handle handle;
};

MemberPrefetch::MemberPrefetch(LogFormat format, int fd, uint64_t from, uint64_t fileBytes,
                               WorkerPool& pool)
    : format_(format),
      fd_(fd),
      scanAt_(from),
      fileBytes_(fileBytes),
      pool_(pool),
      ahead_(pool.workers()) {}

MemberPrefetch::~MemberPrefetch() {
  for (const std::unique_ptr<Job>& job : jobs_) {
    try {
      pool_.waitOrRun(job->handle);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the member is not used
    }
  }
}

bool MemberPrefetch::postNext() {
  while (!scanEnded_) {
    const std::optional<Extent> extent = memberExtent(format_, fd_, scanAt_, fileBytes_);
    if (!extent) break;
    const uint64_t start = std::exchange(scanAt_, extent->end);
    // A member of more than is held is left to the input's decoder: the scan goes on past it.
    if (extent->mostText > kMostMemberText || extent->end - start > kMostMemberBytes) continue;
    auto job = std::make_unique<Job>();
    job->offset = start;
    job->bytes = extent->end - start;
    job->mostText = static_cast<size_t>(extent->mostText);
    if (!spareTexts_.empty()) {
      job->text = std::move(spareTexts_.back());
      spareTexts_.pop_back();
    }
    Job* posted = job.get();
    jobs_.push_back(std::move(job));
    jobs_.back()->handle = pool_.post([posted, fd = fd_, format = format_] {
      std::string bytes(static_cast<size_t>(posted->bytes), '\0');
      // Every text buffer has room for the most text, its pages touched only as written.
      if (posted->text == nullptr)
        posted->text = std::make_unique_for_overwrite<char[]>(kMostMemberText);
      if (readExactly(fd, bytes.data(), bytes.size(), posted->offset))
        posted->textBytes = decodeMember(format, bytes, {posted->text.get(), posted->mostText});
    });
    return true;
  }
  scanEnded_ = true;
  return false;
}

void MemberPrefetch::giveBack(std::unique_ptr<char[]> text) {
  if (text != nullptr && spareTexts_.size() < ahead_) spareTexts_.push_back(std::move(text));
}

std::optional<MemberPrefetch::Member> MemberPrefetch::take(uint64_t offset) {
  // Members the input decoded itself (after one that it had to) go unused.
  while (!jobs_.empty() && jobs_.front()->offset < offset) {
    try {
      pool_.waitOrRun(jobs_.front()->handle);
    } catch (...) {  // NOLINT(bugprone-empty-catch): the member is not used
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
  if (!job->textBytes) {
    giveBack(std::move(job->text));
    return std::nullopt;
  }
  return Member{job->bytes, std::move(job->text), *job->textBytes};
}
