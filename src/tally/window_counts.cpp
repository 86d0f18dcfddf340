#include "tally/window_counts.h"

#include <algorithm>
#include <cstddef>

namespace {

using Block = WindowCounts::Block;
constexpr size_t kCapacity = WindowCounts::kBlockCapacity;

/// The block that holds `window` or would take it: the last one whose first window is not
/// above it, or the first block for a window below them all. The blocks must not be empty.
size_t blockFor(const WindowCounts& counts, int64_t window) {
  // Windows mostly ascend: the last block is the usual answer.
  if (window >= counts.blocks.back().first) return counts.blocks.size() - 1;
  auto after = std::upper_bound(counts.blocks.begin(), counts.blocks.end(), window,
                                [](int64_t w, const Block& block) { return w < block.first; });
  return after == counts.blocks.begin() ? 0
                                        : static_cast<size_t>(after - counts.blocks.begin()) - 1;
}

/// Where `window` stands or would stand in the block.
size_t slotFor(const Block& block, int64_t window) {
  const WindowCount* entries = block.entries.get();
  // An ascending window goes after the block's last entry.
  if (block.size > 0 && window > entries[block.size - 1].window) return block.size;
  return static_cast<size_t>(
      std::lower_bound(entries, entries + block.size, window,
                       [](const WindowCount& entry, int64_t w) { return entry.window < w; }) -
      entries);
}

Block newBlock() {
  Block block;
  block.entries = std::make_unique<WindowCount[]>(kCapacity);
  return block;
}

/// Puts a new entry for `window` at `slot` of a block that has room.
int64_t& insertInto(Block& block, size_t slot, int64_t window) {
  WindowCount* entries = block.entries.get();
  std::move_backward(entries + slot, entries + block.size, entries + block.size + 1);
  entries[slot] = {window, 0};
  ++block.size;
  if (slot == 0) block.first = window;
  return entries[slot].count;
}

}  // namespace

int64_t countOf(const WindowCounts& counts, int64_t window) {
  if (counts.blocks.empty()) return 0;
  const Block& block = counts.blocks[blockFor(counts, window)];
  size_t slot = slotFor(block, window);
  return slot < block.size && block.entries[slot].window == window ? block.entries[slot].count : 0;
}

int64_t& countSlot(WindowCounts& counts, int64_t window) {
  if (counts.blocks.empty()) counts.blocks.push_back(newBlock());
  size_t index = blockFor(counts, window);
  size_t slot = slotFor(counts.blocks[index], window);
  {
    Block& block = counts.blocks[index];
    if (slot < block.size && block.entries[slot].window == window) return block.entries[slot].count;
  }
  ++counts.windows;
  if (counts.blocks[index].size < kCapacity) return insertInto(counts.blocks[index], slot, window);

  // A full block. A window past its end goes to the front of the next block when that has
  // room, or past the last block into a new one; anything else splits the block in halves.
  if (slot == kCapacity) {
    if (index + 1 == counts.blocks.size()) {
      counts.blocks.push_back(newBlock());
      return insertInto(counts.blocks.back(), 0, window);
    }
    if (counts.blocks[index + 1].size < kCapacity)
      return insertInto(counts.blocks[index + 1], 0, window);
  }
  counts.blocks.insert(counts.blocks.begin() + static_cast<std::ptrdiff_t>(index) + 1, newBlock());
  Block& lower = counts.blocks[index];
  Block& upper = counts.blocks[index + 1];
  constexpr size_t kHalf = kCapacity / 2;
  std::copy(lower.entries.get() + kHalf, lower.entries.get() + kCapacity, upper.entries.get());
  lower.size = kHalf;
  upper.size = kCapacity - kHalf;
  upper.first = upper.entries[0].window;
  if (slot <= kHalf) return insertInto(lower, slot, window);
  return insertInto(upper, slot - kHalf, window);
}
