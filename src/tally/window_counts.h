#pragma once
// The record count of every window, kept in ascending window order: a sorted list of sorted
// blocks of (window, count) pairs.
//
// Windows of a real log arrive almost always in ascending order, so a new window is nearly
// always appended to the last block, and blocks filled that way are full: 16 bytes a window.
// A window that lands inside a full block splits it in two halves, so no block but the last is
// ever less than half full (at most 32 bytes a window). Finding a window is two binary searches,
// whatever the windows are: no hash, so no choice of windows can make lookups degrade. The
// listing walks the blocks in order and needs no sort.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct WindowCount {
  int64_t window = 0;
  int64_t count = 0;
};

struct WindowCounts {
  /// Entries of one block: 4 KiB, small enough that inserting into the middle is one short
  /// move, large enough that the list of blocks stays short.
  static constexpr size_t kBlockCapacity = 256;

  struct Block {
    int64_t first = 0;  ///< the smallest window of the block; a block is never empty
    size_t size = 0;
    std::unique_ptr<WindowCount[]> entries;
  };

  std::vector<Block> blocks;  ///< in ascending window order, each block's windows above the last
  size_t windows = 0;         ///< entries in all blocks
};

/// The count of `window`, 0 when it has none. Adds nothing.
int64_t countOf(const WindowCounts& counts, int64_t window);

/// The count of `window`, created as 0 when it has none (the caller counts a record into it at
/// once: a stored count is never 0 for long). The reference stays valid until the next window
/// is created.
int64_t& countSlot(WindowCounts& counts, int64_t window);

/// Calls `visit(window, count)` for every window, in ascending order.
template <typename Visit>
void forEachWindow(const WindowCounts& counts, Visit&& visit) {
  for (const WindowCounts::Block& block : counts.blocks)
    for (size_t i = 0; i < block.size; ++i) visit(block.entries[i].window, block.entries[i].count);
}

/// The bytes that the entries' blocks take.
inline size_t blockBytes(const WindowCounts& counts) {
  return counts.blocks.size() * WindowCounts::kBlockCapacity * sizeof(WindowCount);
}
