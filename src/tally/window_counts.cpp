#include "tally/window_counts.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

namespace {

using Block = WindowCounts::Block;
using BlockRef = WindowCounts::BlockRef;
using Group = WindowCounts::Group;
constexpr size_t kCapacity = WindowCounts::kBlockCapacity;
constexpr size_t kHalf = kCapacity / 2;
constexpr size_t kPageBytes = sizeof(Block);
static_assert(kPageBytes == 4096);
/// Pages mapped at a time: a mapping per block would be a system call every few hundred
/// windows and many small mappings.
constexpr size_t kSlabPages = 256;

/// Where a window stands or would stand.
struct Place {
  size_t group = 0;
  size_t block = 0;
  size_t slot = 0;
};

/// The index of the last element whose first window is not above `window`, or 0 for a window
/// below them all. Windows mostly ascend: the last element is the usual answer.
template <typename Items, typename First>
size_t lastNotAbove(const Items& items, int64_t window, First first) {
  if (window >= first(items.back())) return items.size() - 1;
  auto after = std::upper_bound(items.begin(), items.end(), window,
                                [&](int64_t w, const auto& item) { return w < first(item); });
  return after == items.begin() ? 0 : static_cast<size_t>(after - items.begin()) - 1;
}

int64_t groupFirst(const Group& group) { return group.blocks.front().first; }
int64_t blockFirst(const BlockRef& ref) { return ref.first; }

/// The place of `window` in counts that are not empty.
Place placeOf(const WindowCounts& counts, int64_t window) {
  Place place;
  place.group = lastNotAbove(counts.groups, window, groupFirst);
  const Group& group = counts.groups[place.group];
  place.block = lastNotAbove(group.blocks, window, blockFirst);
  const BlockRef& ref = group.blocks[place.block];
  const int64_t* windows = ref.block->windows;
  // An ascending window goes after the block's last entry.
  if (window > windows[ref.size - 1]) {
    place.slot = ref.size;
  } else {
    place.slot =
        static_cast<size_t>(std::lower_bound(windows, windows + ref.size, window) - windows);
  }
  return place;
}

BlockRef& refAt(WindowCounts& counts, const Place& place) {
  return counts.groups[place.group].blocks[place.block];
}

/// The block before or after the place's block, if there is one.
BlockRef* previousBlock(WindowCounts& counts, const Place& place) {
  if (place.block > 0) return &counts.groups[place.group].blocks[place.block - 1];
  if (place.group > 0) return &counts.groups[place.group - 1].blocks.back();
  return nullptr;
}

BlockRef* nextBlock(WindowCounts& counts, const Place& place) {
  std::vector<BlockRef>& blocks = counts.groups[place.group].blocks;
  if (place.block + 1 < blocks.size()) return &blocks[place.block + 1];
  if (place.group + 1 < counts.groups.size()) return &counts.groups[place.group + 1].blocks.front();
  return nullptr;
}

Block* newBlock(WindowCounts& counts) {
  if (counts.slabs.empty() || counts.slabPagesUsed == kSlabPages) {
    void* slab = ::mmap(nullptr, kSlabPages * kPageBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (slab == MAP_FAILED) throw std::bad_alloc();
    try {
      counts.slabs.push_back(static_cast<char*>(slab));
    } catch (...) {
      ::munmap(slab, kSlabPages * kPageBytes);
      throw;
    }
    counts.slabPagesUsed = 0;
  }
  return reinterpret_cast<Block*>(counts.slabs.back() + kPageBytes * counts.slabPagesUsed++);
}

/// Puts a new entry for `window` at `slot` of a block that has room.
int64_t& insertInto(BlockRef& ref, size_t slot, int64_t window) {
  Block& block = *ref.block;
  std::move_backward(block.windows + slot, block.windows + ref.size, block.windows + ref.size + 1);
  std::move_backward(block.counts + slot, block.counts + ref.size, block.counts + ref.size + 1);
  block.windows[slot] = window;
  block.counts[slot] = 0;
  ++ref.size;
  if (slot == 0) ref.first = window;
  return block.counts[slot];
}

/// Moves the last `moved` entries of a block to the front of the next one, which has room.
void moveEndToFront(BlockRef& ref, BlockRef& next, size_t moved) {
  Block& from = *ref.block;
  Block& to = *next.block;
  std::move_backward(to.windows, to.windows + next.size, to.windows + next.size + moved);
  std::move_backward(to.counts, to.counts + next.size, to.counts + next.size + moved);
  std::copy(from.windows + ref.size - moved, from.windows + ref.size, to.windows);
  std::copy(from.counts + ref.size - moved, from.counts + ref.size, to.counts);
  ref.size -= moved;
  next.size += moved;
  next.first = to.windows[0];
}

/// Moves the first `moved` entries of a block to the back of the one before, which has room.
void moveStartToBack(BlockRef& ref, BlockRef& previous, size_t moved) {
  Block& from = *ref.block;
  Block& to = *previous.block;
  std::copy(from.windows, from.windows + moved, to.windows + previous.size);
  std::copy(from.counts, from.counts + moved, to.counts + previous.size);
  std::move(from.windows + moved, from.windows + ref.size, from.windows);
  std::move(from.counts + moved, from.counts + ref.size, from.counts);
  previous.size += moved;
  ref.size -= moved;
  ref.first = from.windows[0];
}

/// Puts a new block after the place's block, splitting the group when it grows too long.
void insertBlockAfter(WindowCounts& counts, const Place& place, BlockRef ref) {
  std::vector<BlockRef>& blocks = counts.groups[place.group].blocks;
  blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(place.block) + 1, ref);
  if (blocks.size() <= WindowCounts::kGroupCapacity) return;
  Group upper;
  upper.blocks.reserve(WindowCounts::kGroupCapacity + 1);
  auto middle = blocks.begin() + static_cast<std::ptrdiff_t>(blocks.size() / 2);
  upper.blocks.assign(middle, blocks.end());
  blocks.erase(middle, blocks.end());
  counts.groups.insert(counts.groups.begin() + static_cast<std::ptrdiff_t>(place.group) + 1,
                       std::move(upper));
}

/// Puts a new entry for `window` at the place, whose block is full.
int64_t& insertIntoFull(WindowCounts& counts, const Place& place, int64_t window) {
  BlockRef* next = nextBlock(counts, place);
  // Past the last block: a new one (ascending windows fill each block completely).
  if (place.slot == kCapacity && next == nullptr) {
    BlockRef ref{window, 0, newBlock(counts)};
    Group& group = counts.groups[place.group];
    if (group.blocks.size() == WindowCounts::kGroupCapacity) {
      Group last;
      last.blocks.reserve(WindowCounts::kGroupCapacity + 1);
      last.blocks.push_back(ref);
      counts.groups.push_back(std::move(last));
      return insertInto(counts.groups.back().blocks.back(), 0, window);
    }
    insertBlockAfter(counts, place, ref);
    return insertInto(counts.groups[place.group].blocks[place.block + 1], 0, window);
  }
  BlockRef& ref = refAt(counts, place);
  // A neighbour with room takes half of that room from the block's end (or start), so that
  // the next windows in the block find room too; the new entry goes where it belongs, into
  // whichever of the two still has room for it.
  if (next != nullptr && next->size < kCapacity) {
    size_t room = kCapacity - next->size;
    if (room == 1 && place.slot == kCapacity) return insertInto(*next, 0, window);
    moveEndToFront(ref, *next, std::max<size_t>(1, room / 2));
    if (place.slot > ref.size) return insertInto(*next, place.slot - ref.size, window);
    return insertInto(ref, place.slot, window);
  }
  if (BlockRef* previous = previousBlock(counts, place);
      previous != nullptr && previous->size < kCapacity) {
    size_t room = kCapacity - previous->size;
    if (room == 1 && place.slot == 0) return insertInto(*previous, previous->size, window);
    size_t moved = std::max<size_t>(1, room / 2);
    size_t previousSize = previous->size;
    moveStartToBack(ref, *previous, moved);
    if (place.slot < moved) return insertInto(*previous, previousSize + place.slot, window);
    return insertInto(ref, place.slot - moved, window);
  }
  // Both full: the block splits in halves. The lower half keeps its entries until the upper
  // one is in the index, so that running out of memory loses none.
  BlockRef upper{ref.block->windows[kHalf], kCapacity - kHalf, newBlock(counts)};
  Block& lowerBlock = *ref.block;
  std::copy(lowerBlock.windows + kHalf, lowerBlock.windows + kCapacity, upper.block->windows);
  std::copy(lowerBlock.counts + kHalf, lowerBlock.counts + kCapacity, upper.block->counts);
  insertBlockAfter(counts, place, upper);
  // The group may have split: find the halves again.
  Place lower = placeOf(counts, lowerBlock.windows[0]);
  refAt(counts, lower).size = kHalf;
  if (place.slot <= kHalf) return insertInto(refAt(counts, lower), place.slot, window);
  return insertInto(*nextBlock(counts, lower), place.slot - kHalf, window);
}

/// The count at the slot before the place, when that is the window one below `window`.
int64_t countBelow(WindowCounts& counts, const Place& place, int64_t window) {
  const int64_t below = static_cast<int64_t>(static_cast<uint64_t>(window) - 1);
  if (window == INT64_MIN) return countOf(counts, below);  // wraps to the top window
  const BlockRef& ref = refAt(counts, place);
  if (place.slot > 0)
    return ref.block->windows[place.slot - 1] == below ? ref.block->counts[place.slot - 1] : 0;
  const BlockRef* previous = previousBlock(counts, place);
  if (previous == nullptr) return 0;
  size_t last = previous->size - 1;
  return previous->block->windows[last] == below ? previous->block->counts[last] : 0;
}

}  // namespace

WindowCounts::WindowCounts(WindowCounts&& other) noexcept
    : groups(std::move(other.groups)),
      windows(std::exchange(other.windows, 0)),
      slabs(std::move(other.slabs)),
      slabPagesUsed(std::exchange(other.slabPagesUsed, 0)) {
  other.groups.clear();
  other.slabs.clear();
}

WindowCounts& WindowCounts::operator=(WindowCounts&& other) noexcept {
  if (this != &other) {
    std::swap(groups, other.groups);
    std::swap(windows, other.windows);
    std::swap(slabs, other.slabs);
    std::swap(slabPagesUsed, other.slabPagesUsed);
  }
  return *this;
}

WindowCounts::~WindowCounts() {
  for (char* slab : slabs) ::munmap(slab, kSlabPages * kPageBytes);
}

int64_t countOf(const WindowCounts& counts, int64_t window) {
  if (counts.groups.empty()) return 0;
  Place place = placeOf(counts, window);
  const BlockRef& ref = counts.groups[place.group].blocks[place.block];
  return place.slot < ref.size && ref.block->windows[place.slot] == window
             ? ref.block->counts[place.slot]
             : 0;
}

int64_t& countSlot(WindowCounts& counts, int64_t window, int64_t& below) {
  if (counts.groups.empty()) {
    below = 0;  // nothing is stored yet
    Group group;
    group.blocks.reserve(WindowCounts::kGroupCapacity + 1);
    group.blocks.push_back({window, 0, newBlock(counts)});
    counts.groups.push_back(std::move(group));
    ++counts.windows;
    return insertInto(counts.groups.back().blocks.back(), 0, window);
  }
  Place place = placeOf(counts, window);
  below = countBelow(counts, place, window);
  BlockRef& ref = refAt(counts, place);
  if (place.slot < ref.size && ref.block->windows[place.slot] == window)
    return ref.block->counts[place.slot];
  ++counts.windows;
  if (ref.size < kCapacity) return insertInto(ref, place.slot, window);
  return insertIntoFull(counts, place, window);
}

void releaseBlock(WindowCounts& counts, Block* block) {
  (void)counts;
  // The page goes back to the system at once; the mapping stays until the counts go. Where
  // pages are larger than a block, they go back only with the counts.
  static const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize == static_cast<long>(kPageBytes)) ::madvise(block, kPageBytes, MADV_DONTNEED);
}
