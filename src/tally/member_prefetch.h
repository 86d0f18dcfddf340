#pragma once
// The members of a compressed log file decoded and counted ahead on the pool's workers, so that
// a file of many members is decoded and counted on several cores: zstd frames (pzstd's, zstd -T
// with frames, concatenations), bzip2 streams (pbzip2's, lbzip2's, concatenations) and bgzip's
// gzip blocks.
//
// The members are found without decoding: a zstd frame from its header and the headers of its
// blocks, up to the last block and the checksum (skippable frames passed by their length); a
// bzip2 stream as the bytes up to the next stream's magic and first block header ("BZh", the
// level, then the block magic 31 41 59 26 53 59), or the end of the file; a gzip member from the
// compressed size that bgzip records in its extra field (subfield "BC"). The scan stops at
// anything else (another format, padding, a header that makes no sense, a gzip member without
// its size), and the rest of the file is decoded as one stream.
//
// A worker decodes a run of members with the input's own decoder of their format, each to
// exactly its end, and counts the lines of their text as one chunk (LogChunk) as it goes: the
// text up to its first line feed (the end of a line that began before it) and after its last
// one (the start of a line that goes on after it) is kept, and no other text. Small members
// (bgzip's, of 64 KiB at most) are taken together, up to kRunBytes of them. The log's input
// takes a run only when all of it decoded whole and without fault and its chunk was counted
// whole; any other run (damaged, cut, a stream's magic found inside another, a line or lines to
// print past the chunk's bound) is decoded by the input's own decoder, which fails at the same
// place with the same words as it always does.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tally/log_chunk.h"
#include "tally/log_decoder.h"
#include "tally/log_format.h"
#include "tally/worker_pool.h"

class MemberPrefetch {
 public:
  /// The most compressed bytes of one member decoded ahead, and the most text that a zstd frame
  /// may declare: larger members are left to the input's decoder.
  static constexpr uint64_t kMostMemberBytes = uint64_t{16} << 20;
  static constexpr uint64_t kMostFrameText = uint64_t{32} << 20;
  /// Members are taken together in a run of up to this many compressed bytes, unless the
  /// prefetch is given another size.
  static constexpr uint64_t kRunBytes = uint64_t{1} << 20;

  /// A run of members, decoded and counted.
  struct Run {
    uint64_t compressedBytes = 0;
    /// The text up to and including its first line feed; all of it when it has none.
    std::string head;
    /// The lines after the head up to the last line feed, counted; null without a line feed.
    std::unique_ptr<LogChunk> lines;
    /// The text after its last line feed.
    std::string tail;
  };

  /// Whether members of the format are decoded ahead (zstd, bzip2 and gzip, when the build
  /// reads them).
  static bool decodesAhead(LogFormat format);

  /// Members of `format` of the file open as `fd` (of `fileBytes` bytes), from the one at
  /// `from` on, counted by `rules`: at most two runs per worker decoded ahead or waiting to be,
  /// each that runs holding its compressed bytes and a decoder, each that has run what its
  /// chunk keeps (its lines to print, of at most rules.lineBytes, and its head and tail, of
  /// about as much at most).
  MemberPrefetch(LogFormat format, int fd, uint64_t from, uint64_t fileBytes, WorkerPool& pool,
                 const ChunkRules& rules, uint64_t runBytes = kRunBytes);
  /// Cancels and waits for what runs; what is not taken goes.
  ~MemberPrefetch();
  MemberPrefetch(const MemberPrefetch&) = delete;
  MemberPrefetch& operator=(const MemberPrefetch&) = delete;

  LogFormat format() const { return format_; }

  /// The run of members that begins at `offset`, once decoded and counted (waiting for it),
  /// when the scan found one there and it is whole and without fault; else nothing. Offsets
  /// are asked for in ascending order. A run whose chunk stopped at its bound ends the
  /// decoding ahead: the log is not of lines that chunks can take.
  std::optional<Run> take(uint64_t offset);

 private:
  struct Job;
  struct Extent {
    uint64_t start = 0;
    uint64_t end = 0;
  };
  /// The next member the scan finds; nothing when it has ended.
  std::optional<Extent> nextMember();
  /// Finds the next run of members and posts its decoding; false when the scan has ended.
  bool postNext();
  /// Decodes the job's run of members and counts its lines (on a worker).
  void decodeRun(Job& job);
  /// Counts the lines of the run's text, keeping its head and tail (see Run).
  void countRun(Job& job, const ReadSource& text) const;
  /// A decoder of the format: one that has ended a run well, or a new one.
  std::unique_ptr<LogDecoder> takeDecoder();
  /// Stops the scan and cancels the runs posted.
  void stop();

  LogFormat format_;
  int fd_;
  uint64_t scanAt_;
  uint64_t fileBytes_;
  bool scanEnded_ = false;
  std::optional<Extent> nextExtent_;  ///< found, and not in the run before it
  WorkerPool& pool_;
  ChunkRules rules_;
  uint64_t runBytes_;
  size_t ahead_;
  std::atomic<bool> cancelled_{false};
  std::deque<std::unique_ptr<Job>> jobs_;
  /// Decoders whose run ended well, ready for another: at most one per worker.
  std::mutex decodersMutex_;
  std::vector<std::unique_ptr<LogDecoder>> spareDecoders_;
};
