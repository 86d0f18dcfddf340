#pragma once
// The members of a compressed log file decoded ahead on the pool's workers, so that a file of
// many members is decoded on several cores: zstd frames (pzstd's, zstd -T with frames,
// concatenations) and bzip2 streams (pbzip2's, lbzip2's, concatenations).
//
// The members are found without decoding: a zstd frame from its header and the headers of its
// blocks, up to the last block and the checksum (skippable frames passed by their length); a
// bzip2 stream as the bytes up to the next stream's magic and first block header ("BZh", the
// level, then the block magic 31 41 59 26 53 59), or the end of the file. The scan stops at
// anything else (another format, padding, a header that makes no sense), and the rest of the
// file is decoded as one stream. A member is decoded whole by a worker, on its own, into a
// text of its own. The log's input takes that text only for a member that decoded whole and
// without fault, exactly to its end; any other (damaged, cut, a stream's magic found inside
// another, too large to hold) is decoded by the input's own decoder, which fails at the same
// place with the same words as it always does.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "tally/log_format.h"
#include "tally/worker_pool.h"

class MemberPrefetch {
 public:
  /// The most text one member may decode to and still be held, and the most compressed bytes
  /// of one: larger members are left to the input's decoder.
  static constexpr size_t kMostMemberText = size_t{32} << 20;
  static constexpr uint64_t kMostMemberBytes = uint64_t{16} << 20;

  struct Member {
    uint64_t compressedBytes = 0;
    std::unique_ptr<char[]> text;
    size_t textBytes = 0;
  };

  /// Whether members of the format are decoded ahead (zstd and bzip2, when the build reads
  /// them).
  static bool decodesAhead(LogFormat format);

  /// Members of `format` of the file open as `fd` (of `fileBytes` bytes), from the one at
  /// `from` on, at most one per worker decoded ahead; so at most one text buffer per worker,
  /// and the one being read, each holding at most kMostMemberText of text.
  MemberPrefetch(LogFormat format, int fd, uint64_t from, uint64_t fileBytes, WorkerPool& pool);
  /// Waits for what runs; what is not taken goes.
  ~MemberPrefetch();
  MemberPrefetch(const MemberPrefetch&) = delete;
  MemberPrefetch& operator=(const MemberPrefetch&) = delete;

  LogFormat format() const { return format_; }

  /// The text of the member that begins at `offset`, once decoded (waiting for it), when the
  /// scan found a member there and it decoded whole and without fault; else nothing. Offsets
  /// are asked for in ascending order.
  std::optional<Member> take(uint64_t offset);

  /// A taken member's text, once read: its buffer, already in memory, serves another member.
  void giveBack(std::unique_ptr<char[]> text);

 private:
  struct Job;
  /// Finds the next member and posts its decoding; false when the scan has ended.
  bool postNext();

  LogFormat format_;
  int fd_;
  uint64_t scanAt_;
  uint64_t fileBytes_;
  bool scanEnded_ = false;
  WorkerPool& pool_;
  size_t ahead_;
  std::deque<std::unique_ptr<Job>> jobs_;
  /// Text buffers given back, of kMostMemberText bytes each.
  std::vector<std::unique_ptr<char[]>> spareTexts_;
};
