#pragma once
// The record count of every window, kept in ascending window order: sorted blocks of windows
// and their counts, one memory page each, under a two-level sorted index.
//
// Windows of a real log arrive almost always in ascending order, so a new window is nearly
// always appended to the last block, and blocks filled that way are full: 16 bytes a window.
// A window that lands inside a full block first moves the block's last (or first) entry to a
// neighbouring block that has room, and only splits the block when neither has, so blocks stay
// well filled in any order. Finding a window is two binary searches over the index, which
// holds each block's first and last window, and in the block a look where the spread of its
// windows puts it (a binary search when that misses); inserting one moves the entries on the
// shorter side of it in its block, or an index group: no hash, so no choice of windows can make
// a lookup cost more than those searches. The listing walks the blocks in order (no sort) and
// gives each page back to the system once it is listed.
//
// A caller that needs no count of the window below a new one (nothing reads the progress lines)
// need not find a window at once either: a window below the last one stored is put aside with
// its count, and those put aside are sorted and merged in together once there are an eighth as
// many as stored, in one pass that moves the entries above the lowest of them up, from the top
// down. In any order of windows a new one then costs its share of a sort and of a sequential
// merge, where finding its place among millions would cost a few cache misses.

#include <cstddef>
#include <cstdint>
#include <vector>

struct WindowCounts {
  /// Entries of one block: a 4 KiB page of windows and counts.
  static constexpr size_t kBlockCapacity = 256;
  /// Blocks of one index group, before the group splits.
  static constexpr size_t kGroupCapacity = 512;

  struct Block {
    int64_t windows[kBlockCapacity];
    int64_t counts[kBlockCapacity];
  };

  struct BlockRef {
    int64_t first = 0;  ///< the smallest window of the block; a block is never empty
    int64_t last = 0;   ///< the largest
    /// Where the entries stand in the block's page: from `start` on, `size` of them, so that
    /// a new entry moves those on the shorter side of it.
    uint32_t start = 0;
    uint32_t size = 0;
    Block* block = nullptr;
  };

  /// Blocks in ascending window order, each block's windows above those of the one before.
  struct Group {
    int64_t first = 0;  ///< that of its first block
    std::vector<BlockRef> blocks;
  };

  /// A window's count put aside by `deferredCountSlot`; a window may be put aside more than
  /// once, and may be stored as well: merging adds them up.
  struct PendingCount {
    int64_t window = 0;
    int64_t count = 0;
  };

  WindowCounts() = default;
  WindowCounts(const WindowCounts&) = delete;
  WindowCounts& operator=(const WindowCounts&) = delete;
  WindowCounts(WindowCounts&& other) noexcept;
  WindowCounts& operator=(WindowCounts&& other) noexcept;
  ~WindowCounts();

  std::vector<Group> groups;  ///< in ascending window order, never empty ones
  size_t windows = 0;         ///< entries in all blocks
  /// Pages mapped for blocks: slabs of many pages, handed out in order.
  std::vector<char*> slabs;
  size_t slabPagesUsed = 0;
  /// Counts put aside, not yet merged in.
  std::vector<PendingCount> pending;
};

/// The count of `window`, 0 when it has none. Adds nothing.
int64_t countOf(const WindowCounts& counts, int64_t window);

/// The count of `window`, created as 0 when it has none (the caller counts a record into it at
/// once: a stored count is never 0 for long), and in `below` the count of the window one below
/// it (0 when that has none), looked up on the way. The reference stays valid until the next
/// window is created. Throws std::bad_alloc when no memory is left.
int64_t& countSlot(WindowCounts& counts, int64_t window, int64_t& below);

/// As countSlot, for a caller that needs no count of the window below: a window below the last
/// one stored is not looked up but put aside, its count merged in later (so a window may have
/// several counts meanwhile: the returned one is this record's and those after it). The
/// reference stays valid until the next window is created. countOf, countSlot and
/// forEachWindow see the counts put aside only once mergePendingCounts has merged them in.
/// Throws std::bad_alloc when no memory is left.
int64_t& deferredCountSlot(WindowCounts& counts, int64_t window);

/// Merges the counts put aside by deferredCountSlot into the stored ones, and gives back the
/// memory that held them. Throws std::bad_alloc when no memory is left for the new entries;
/// the counts are then as they were.
void mergePendingCounts(WindowCounts& counts);

/// The bytes that the stored windows and counts take: the memory that grows with the windows.
size_t storedBytes(const WindowCounts& counts);

/// Calls `visit(window, count)` for every window, in ascending order. No counts may be waiting
/// to be merged in.
template <typename Visit>
void forEachWindow(const WindowCounts& counts, Visit&& visit) {
  for (const WindowCounts::Group& group : counts.groups)
    for (const WindowCounts::BlockRef& ref : group.blocks)
      for (size_t i = ref.start; i < ref.start + ref.size; ++i)
        visit(ref.block->windows[i], ref.block->counts[i]);
}

/// Gives a listed block's page back to the system; the block must not be read again.
void releaseBlock(WindowCounts& counts, WindowCounts::Block* block);

/// Calls `visit(window, count)` for every window in ascending order, as forEachWindow does,
/// giving each block's memory back once it is visited: the counts are empty afterwards.
template <typename Visit>
void takeWindows(WindowCounts& counts, Visit&& visit) {
  mergePendingCounts(counts);
  for (WindowCounts::Group& group : counts.groups) {
    for (WindowCounts::BlockRef& ref : group.blocks) {
      for (size_t i = ref.start; i < ref.start + ref.size; ++i)
        visit(ref.block->windows[i], ref.block->counts[i]);
      releaseBlock(counts, ref.block);
    }
    std::vector<WindowCounts::BlockRef>().swap(group.blocks);
  }
  counts = WindowCounts();
}
