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
  /// Whether a block has split: windows have come in no order, and new slabs are asked for as
  /// huge pages once there are many.
  bool scattered = false;
};

/// The count of `window`, 0 when it has none. Adds nothing.
int64_t countOf(const WindowCounts& counts, int64_t window);

/// The count of `window`, created as 0 when it has none (the caller counts a record into it at
/// once: a stored count is never 0 for long), and in `below` the count of the window one below
/// it (0 when that has none), looked up on the way. The reference stays valid until the next
/// window is created. Throws std::bad_alloc when no memory is left.
int64_t& countSlot(WindowCounts& counts, int64_t window, int64_t& below);

/// Calls `visit(window, count)` for every window, in ascending order.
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
