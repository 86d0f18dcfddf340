#pragma once
// The text of a log from an open file: its bytes as they are, or, when they start with the
// magic of a compressed format (gzip, zstd, xz, bzip2, lz4 in either kind of frame, or a
// skippable frame) or with an .lzma header, the text they decompress to. A log whose name
// announces a format must begin as that format. Either way the text reaches the line reader
// through a ReadSource, so its buffer and its line rules are the same for every log.
//
// The format is decided at the first read, from the first bytes. A plain log is then read with
// the very reads the reader asks for. Compressed bytes are read in 4096-byte reads and
// decompressed straight into the reader's buffer, so memory stays at a few buffers and the
// decompressor's state whatever the log expands to. Members, streams and frames are read one
// after the other, each by its own magic, in any mix of formats; skippable frames are skipped.
// After the last one, zero bytes are padding where that format's own decompressor takes them
// as such (gzip: any number up to the end; xz: a multiple of four); anything else is trailing
// garbage. Cut, damaged or trailing data is a failure, after the text decompressed before it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error.h"
#include "tally/log_chunk.h"
#include "tally/log_decoder.h"
#include "tally/log_format.h"
#include "tally/log_reader.h"
#include "tally/member_prefetch.h"
#include "tally/worker_pool.h"

class LogInput {
 public:
  static constexpr size_t kCompressedBufferSize = 4096;
  // The first read tells the format from bytes read into the reader's buffer; compressed, they
  // move to the compressed buffer, which must take a whole read of the reader's.
  static_assert(kCompressedBufferSize >= LogReader::kBufferSize);

  explicit LogInput(int fd);
  /// As LogInput(fd), telling `noteFileRead` the count of every read of the file (0 at its end
  /// or failure): the compressed bytes of a compressed log, and the reads that an attached
  /// reader makes of the descriptor itself (attachLogInput).
  LogInput(int fd, std::function<void(size_t)> noteFileRead);
  explicit LogInput(ReadSource fileSource);
  ~LogInput();
  LogInput(const LogInput&) = delete;
  LogInput& operator=(const LogInput&) = delete;

  /// Makes a log whose name announces a compressed format (`formatNamedBy`) begin with that
  /// format's magic: otherwise its first read fails, in the words of that format's own tool
  /// ("not in gzip format"), or as cut data when it ends inside the magic, and nothing of it is
  /// read as text. Called before the first read; other names leave the format to the magic.
  void requireFormatOfName(std::string_view name);

  /// Lets the decompressor use up to `threads` threads where its library can (xz streams of
  /// several blocks). Before the first read.
  void decodeWithThreads(unsigned threads) { decodeThreads_ = threads; }

  /// Decodes on the pool's workers what can be: the decompressor's threads as for
  /// decodeWithThreads, and with countAheadOnPool the members that it counts. Before the first
  /// read; the pool must outlive the input.
  void decodeOnPool(WorkerPool& pool) {
    decodeThreads_ = pool.workers();
    pool_ = &pool;
  }

  /// Decodes the zstd frames, bzip2 streams and bgzip blocks of a regular file read from its
  /// descriptor (the first constructor) on the pool's workers (decodeOnPool), found ahead
  /// without decoding (see MemberPrefetch), and counts the lines of each run of them there as a
  /// chunk by these rules. The chunk is handed to `resolve` at its place in the text: once the
  /// reader has read every line before it (the caller counts a line before it reads on), and
  /// before it reads any line after it; its lines are not read as text. Members are taken
  /// together up to `runBytes` (see MemberPrefetch). Before the first read.
  void countAheadOnPool(const ChunkRules& rules, std::function<void(LogChunk&)> resolve,
                        uint64_t runBytes = MemberPrefetch::kRunBytes) {
    chunkRules_ = rules;
    resolveChunk_ = std::move(resolve);
    runBytes_ = runBytes;
  }

  /// Up to `capacity` bytes of the log's text into `into`; at the end of the text the end of
  /// the file (count 0, error 0) or the failure that ended it (count 0, error not 0, its words
  /// in failure()), reported again at every further read.
  ReadOutcome read(char* into, size_t capacity);

  /// Why the text ended before the log did, once a read has reported a failure: the system's
  /// description of a failed read, or the decompressor's of cut, damaged or trailing data.
  const std::optional<Error>& failure() const { return failure_; }

  /// The format of the log's first member (plain until the first read has told it).
  LogFormat format() const { return format_; }

  /// The descriptor whose reads give the rest of the log's text as they are, or -1: once the
  /// first read has found a plain log, when the input reads a descriptor itself (the first
  /// constructor) and that has neither ended nor failed.
  int plainDescriptor() const {
    return fd_ >= 0 && decided_ && format_ == LogFormat::plain && !fileEnded_ && fileError_ == 0
               ? fd_
               : -1;
  }

 private:
  friend void attachLogInput(LogReader& reader, LogInput& input);

  ReadOutcome readFile(char* into, size_t capacity);
  ReadOutcome readFirst(char* into, size_t capacity);
  /// Whether the first bytes, read so far, are too few to tell the format.
  bool firstBytesUndecided(std::span<const unsigned char> bytes) const;
  ReadOutcome readCompressed(char* into, size_t capacity);
  /// At the start of a member: takes the run of members that begins there from the prefetch,
  /// if it has it, and moves past their compressed bytes.
  bool takePrefetchedMember();
  /// The prefetched run's text, up to `capacity` bytes of it: its head, then (its chunk
  /// resolved at the next read) its tail.
  ReadOutcome readPrefetched(char* into, size_t capacity);

  enum class Next { member, end, failed };
  /// After a member (or at the start): skips skippable frames and padding and starts the
  /// decoder of the next member, or finds the end of the log, or the failure.
  Next startNextMember();
  /// Makes `wanted` compressed bytes not yet used be there, unless the file ends first (fill);
  /// false when a read fails before.
  bool lookAhead(size_t wanted);
  /// Reads the next compressed bytes when none are left (fill); false when a read fails.
  bool refill();
  /// Moves the compressed bytes not yet used to the buffer's start and reads until the buffer
  /// is full or the file has ended: the decoders then meet the file in the same pieces
  /// whatever sizes its reads come in, and so give the same text before a fault. False when a
  /// read fails before `wanted` bytes are there; one that fails after is kept for later.
  bool fill(size_t wanted);
  Next fail(std::string text);
  size_t pending() const { return end_ - start_; }

  ReadSource file_;                           ///< the log's bytes
  int fd_ = -1;                               ///< the descriptor that `file_` reads, when it is one
  std::function<void(size_t)> noteFileRead_;  ///< told of every read of `fd_`, when set
  bool decided_ = false;
  std::optional<LogFormat> named_;  ///< the format the log's name announces
  LogFormat format_ = LogFormat::plain;
  bool fileEnded_ = false;  ///< the file has reported its end
  int fileError_ = 0;       ///< the failed read's errno value, reported again at each read
  int laterError_ = 0;      ///< a failed read met while filling, reported once its bytes are used
  std::array<unsigned char, kCompressedBufferSize> compressed_{};
  size_t start_ = 0;  ///< the compressed bytes not yet used: start_ to end_
  size_t end_ = 0;
  std::unique_ptr<LogDecoder> decoder_;
  unsigned decodeThreads_ = 1;
  WorkerPool* pool_ = nullptr;
  std::optional<ChunkRules> chunkRules_;  ///< with countAheadOnPool
  std::function<void(LogChunk&)> resolveChunk_;
  uint64_t runBytes_ = MemberPrefetch::kRunBytes;
  /// Once a member decoded ahead starts a regular file: for that member's format.
  std::unique_ptr<MemberPrefetch> prefetch_;
  bool prefetchTried_ = false;
  std::optional<MemberPrefetch::Run> prefetched_;  ///< the run whose text is handed out
  bool inTail_ = false;                            ///< its head has been handed out
  size_t prefetchedAt_ = 0;                        ///< in its head, or in its tail
  LogFormat decoderFormat_ = LogFormat::plain;
  bool inMember_ = false;
  LogFormat lastFormat_ = LogFormat::plain;  ///< the format of the member that ended last
  bool atLogStart_ = true;                   ///< no member has started yet
  uint64_t zeros_ = 0;                       ///< zero bytes since that member
  uint64_t skipping_ = 0;                    ///< bytes of a skippable frame still to skip
  std::optional<Error> failure_;
};

/// The source for the log's LogReader. The input must outlive the reader.
ReadSource logTextSource(LogInput& input);

/// Makes `reader` read the input's text, as `logTextSource` does, and once the input's
/// `plainDescriptor` is known, that descriptor directly (`LogReader::directFd`). The input must
/// outlive the reader.
void attachLogInput(LogReader& reader, LogInput& input);

/// What to say after "read <log>: " for the read failure with this errno value: the input's
/// failure, else the system's description of the error.
std::string describeReadFailure(const LogInput& input, int error);

/// The compressed formats this build reads, as a list for a text: "gzip, zstd, xz, bzip2 and
/// lz4".
std::string readFormatsList();
