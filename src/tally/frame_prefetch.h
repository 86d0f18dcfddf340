#pragma once
// The zstd frames of a compressed log file decoded ahead on the pool's workers, so that a file
// of many frames (pzstd's, zstd -T with frames, concatenations) is decoded on several cores.
//
// The frames are found from their headers alone: a frame's header, then each block's header
// gives the size of the block, up to the last block and the checksum; skippable frames are
// passed by their length. The scan stops at anything else (another format, padding, a header
// that makes no sense), and the rest of the file is decoded as one stream. A frame is decoded
// whole by a worker, on its own, into a text of its own. The log's input takes that text only
// for a frame that decoded whole and without fault; a damaged or cut frame, or one whose text
// is too large to hold, is decoded again by the input's own decoder, which fails at the same
// place with the same words as it always does.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "tally/worker_pool.h"

class FramePrefetch {
 public:
  /// The most text one frame may decode to and still be held: larger frames are left to the
  /// input's decoder.
  static constexpr size_t kMostFrameText = size_t{32} << 20;

  struct Frame {
    uint64_t compressedBytes = 0;
    std::unique_ptr<char[]> text;
    size_t textBytes = 0;
  };

  /// Frames of the file open as `fd` (of `fileBytes` bytes), from the one at `from` on, at
  /// most one per worker decoded ahead.
  FramePrefetch(int fd, uint64_t from, uint64_t fileBytes, WorkerPool& pool);
  /// Cancels what is not taken and waits for what runs.
  ~FramePrefetch();
  FramePrefetch(const FramePrefetch&) = delete;
  FramePrefetch& operator=(const FramePrefetch&) = delete;

  /// The text of the frame that begins at `offset`, once decoded (waiting for it), when the
  /// scan found a frame there and it decoded whole and without fault; else nothing. Offsets
  /// are asked for in ascending order.
  std::optional<Frame> take(uint64_t offset);

 private:
  struct Job;
  /// Finds the next frame and posts its decoding; false when the scan has ended.
  bool postNext();

  int fd_;
  uint64_t scanAt_;
  uint64_t fileBytes_;
  bool scanEnded_ = false;
  WorkerPool& pool_;
  size_t ahead_;
  std::deque<std::unique_ptr<Job>> jobs_;
};
