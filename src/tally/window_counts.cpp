#include "tally/window_counts.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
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
constexpr size_t kSlabPages = 512;
constexpr size_t kSlabBytes = kSlabPages * kPageBytes;
/// Counts put aside before they are merged in: an eighth of those stored, so that a merge moves
/// at most some eight entries for each one it adds, and those put aside take at most 2 bytes a
/// stored window; never fewer than fill a mebibyte, so that small tallies merge rarely.
constexpr size_t kFewestPending = 65536;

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

constexpr auto groupFirst = [](const Group& group) { return group.first; };
constexpr auto blockFirst = [](const BlockRef& ref) { return ref.first; };

/// The windows and counts of a block's entries.
const int64_t* windowsOf(const BlockRef& ref) { return ref.block->windows + ref.start; }
int64_t* windowsOf(BlockRef& ref) { return ref.block->windows + ref.start; }
int64_t* countsOf(BlockRef& ref) { return ref.block->counts + ref.start; }
const int64_t* countsOf(const BlockRef& ref) { return ref.block->counts + ref.start; }

/// Whether a new entry at `slot` goes in by moving the entries before it down rather than
/// those after it up: the fewer, where the block has room on that side.
bool shiftsDown(const BlockRef& ref, size_t slot) {
  const bool roomBelow = ref.start > 0;
  const bool roomAbove = ref.start + ref.size < kCapacity;
  return roomBelow && (!roomAbove || slot < ref.size - slot);
}

/// Where `window` stands or would stand in the block: the first slot whose window is not below
/// it. The windows of a block mostly spread evenly between its first and last, so the search
/// starts with a look at a few entries around the slot that their spread gives; when that
/// misses, a binary search of the side where the window lies: never more than two probes more
/// than a binary search alone, whatever the windows.
size_t slotIn(const BlockRef& ref, int64_t window) {
  // An ascending window goes after the block's last entry.
  if (window > ref.last) return ref.size;
  if (window <= ref.first) return 0;
  const int64_t* windows = windowsOf(ref);
  const size_t last = ref.size - 1;
  // first < window <= last window. The differences are cut to 55 bits, so that the product
  // with a slot number fits in 64; the guess is then between 1 and `last`.
  uint64_t spread = static_cast<uint64_t>(ref.last) - static_cast<uint64_t>(ref.first);
  uint64_t offset = static_cast<uint64_t>(window) - static_cast<uint64_t>(ref.first);
  const int cut = std::max(0, static_cast<int>(std::bit_width(spread)) - 55);
  spread >>= cut;
  offset >>= cut;
  const size_t guess =
      std::max<size_t>(1, static_cast<size_t>((offset * last + spread - 1) / spread));
  // A new window moves the entries on one side of it, and their counts: their lines are asked
  // for together rather than one after the other as the move reaches them.
  const bool down = shiftsDown(ref, guess);
  const size_t from = down ? 0 : guess & ~size_t{7};
  const size_t to = down ? guess + 1 : ref.size;
  for (size_t i = from; i < to; i += 8) {
    __builtin_prefetch(windows + i);
    __builtin_prefetch(countsOf(ref) + i);
  }
  constexpr size_t kNear = 4;
  size_t low = guess > kNear ? guess - kNear : 1;
  size_t high = std::min(last, guess + kNear);
  // The answer is in [low, high] when windows[low - 1] < window <= windows[high].
  if (windows[low - 1] >= window) {
    high = low - 1;
    low = 1;
  } else if (windows[high] < window) {
    low = high + 1;
    high = last;
  }
  return static_cast<size_t>(std::lower_bound(windows + low, windows + high, window) - windows);
}

/// The place of `window` in counts that are not empty.
Place placeOf(const WindowCounts& counts, int64_t window) {
  Place place;
  place.group = lastNotAbove(counts.groups, window, groupFirst);
  const Group& group = counts.groups[place.group];
  place.block = lastNotAbove(group.blocks, window, blockFirst);
  const BlockRef& ref = group.blocks[place.block];
  place.slot = slotIn(ref, window);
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

/// Maps a slab of pages for blocks.
char* mapSlab() {
  void* mapped =
      ::mmap(nullptr, kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(mapped);
}

Block* newBlock(WindowCounts& counts) {
  if (counts.slabs.empty() || counts.slabPagesUsed == kSlabPages) {
    char* slab = mapSlab();
    try {
      counts.slabs.push_back(slab);
    } catch (...) {
      ::munmap(slab, kSlabBytes);
      throw;
    }
    counts.slabPagesUsed = 0;
  }
  return reinterpret_cast<Block*>(counts.slabs.back() + kPageBytes * counts.slabPagesUsed++);
}

/// Sets the first and last windows of a block that changed.
void settle(BlockRef& ref) {
  ref.first = windowsOf(ref)[0];
  ref.last = windowsOf(ref)[ref.size - 1];
}

/// Puts a new entry for `window` at `slot` of a block that has room.
int64_t& insertInto(BlockRef& ref, size_t slot, int64_t window) {
  if (shiftsDown(ref, slot)) {
    int64_t* windows = windowsOf(ref);
    int64_t* counts = countsOf(ref);
    std::move(windows, windows + slot, windows - 1);
    std::move(counts, counts + slot, counts - 1);
    --ref.start;
  } else {
    int64_t* windows = windowsOf(ref);
    int64_t* counts = countsOf(ref);
    std::move_backward(windows + slot, windows + ref.size, windows + ref.size + 1);
    std::move_backward(counts + slot, counts + ref.size, counts + ref.size + 1);
  }
  ++ref.size;
  windowsOf(ref)[slot] = window;
  countsOf(ref)[slot] = 0;
  settle(ref);
  return countsOf(ref)[slot];
}

/// Moves the entries of a block to the start of its page.
void moveToStart(BlockRef& ref) {
  Block& block = *ref.block;
  std::move(windowsOf(ref), windowsOf(ref) + ref.size, block.windows);
  std::move(countsOf(ref), countsOf(ref) + ref.size, block.counts);
  ref.start = 0;
}

/// Moves the last `moved` entries of a block to the front of the next one, which has room.
void moveEndToFront(BlockRef& ref, BlockRef& next, size_t moved) {
  if (next.start < moved) {
    // The next block's entries go to the end of its page, leaving room before them.
    Block& to = *next.block;
    const size_t start = kCapacity - next.size;
    std::move_backward(windowsOf(next), windowsOf(next) + next.size, to.windows + kCapacity);
    std::move_backward(countsOf(next), countsOf(next) + next.size, to.counts + kCapacity);
    next.start = static_cast<uint32_t>(start);
  }
  next.start -= static_cast<uint32_t>(moved);
  next.size += static_cast<uint32_t>(moved);
  ref.size -= static_cast<uint32_t>(moved);
  std::copy(windowsOf(ref) + ref.size, windowsOf(ref) + ref.size + moved, windowsOf(next));
  std::copy(countsOf(ref) + ref.size, countsOf(ref) + ref.size + moved, countsOf(next));
  settle(ref);
  settle(next);
}

/// Moves the first `moved` entries of a block to the back of the one before, which has room.
void moveStartToBack(BlockRef& ref, BlockRef& previous, size_t moved) {
  if (previous.start + previous.size + moved > kCapacity) moveToStart(previous);
  std::copy(windowsOf(ref), windowsOf(ref) + moved, windowsOf(previous) + previous.size);
  std::copy(countsOf(ref), countsOf(ref) + moved, countsOf(previous) + previous.size);
  previous.size += static_cast<uint32_t>(moved);
  ref.start += static_cast<uint32_t>(moved);
  ref.size -= static_cast<uint32_t>(moved);
  settle(ref);
  settle(previous);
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
  upper.first = upper.blocks.front().first;
  blocks.erase(middle, blocks.end());
  counts.groups.insert(counts.groups.begin() + static_cast<std::ptrdiff_t>(place.group) + 1,
                       std::move(upper));
}

/// Puts a new entry for `window` into a new block after the last one, which is full: ascending
/// windows fill each block completely.
int64_t& insertIntoNewLastBlock(WindowCounts& counts, const Place& place, int64_t window) {
  BlockRef ref{window, window, 0, 0, newBlock(counts)};
  Group& group = counts.groups[place.group];
  if (group.blocks.size() == WindowCounts::kGroupCapacity) {
    Group last;
    last.first = window;
    last.blocks.reserve(WindowCounts::kGroupCapacity + 1);
    last.blocks.push_back(ref);
    counts.groups.push_back(std::move(last));
    return insertInto(counts.groups.back().blocks.back(), 0, window);
  }
  insertBlockAfter(counts, place, ref);
  return insertInto(counts.groups[place.group].blocks[place.block + 1], 0, window);
}

// A neighbour with room takes half of that room from the full block's end (or start), so that
// the next windows in the block find room too; the new entry goes where it belongs, into
// whichever of the two still has room for it.

/// Puts a new entry for `window` at `slot` of the full block `ref`, moving its last entries
/// into the next block, which has room.
int64_t& insertMovingIntoNext(BlockRef& ref, BlockRef& next, size_t slot, int64_t window) {
  const size_t room = kCapacity - next.size;
  if (room == 1 && slot == kCapacity) return insertInto(next, 0, window);
  moveEndToFront(ref, next, std::max<size_t>(1, room / 2));
  if (slot > ref.size) return insertInto(next, slot - ref.size, window);
  return insertInto(ref, slot, window);
}

/// Puts a new entry for `window` at `slot` of the full block `ref`, moving its first entries
/// into the previous block, which has room.
int64_t& insertMovingIntoPrevious(BlockRef& ref, BlockRef& previous, size_t slot, int64_t window) {
  const size_t room = kCapacity - previous.size;
  if (room == 1 && slot == 0) return insertInto(previous, previous.size, window);
  const size_t moved = std::max<size_t>(1, room / 2);
  const size_t previousSize = previous.size;
  moveStartToBack(ref, previous, moved);
  if (slot < moved) return insertInto(previous, previousSize + slot, window);
  return insertInto(ref, slot - moved, window);
}

/// Puts a new entry for `window` at the place, whose block and neighbours are full (so the
/// block's entries fill its page from the start): the block splits in halves, the upper one
/// in the middle of a new page so that it has room on both sides. The lower half keeps its
/// entries until the upper one is in the index, so that running out of memory loses none.
int64_t& insertSplitting(WindowCounts& counts, const Place& place, int64_t window) {
  BlockRef& ref = refAt(counts, place);
  constexpr size_t kUpperStart = kHalf / 2;
  BlockRef upper{ref.block->windows[kHalf], ref.last, kUpperStart, kCapacity - kHalf,
                 newBlock(counts)};
  Block& lowerBlock = *ref.block;
  std::copy(lowerBlock.windows + kHalf, lowerBlock.windows + kCapacity,
            upper.block->windows + kUpperStart);
  std::copy(lowerBlock.counts + kHalf, lowerBlock.counts + kCapacity,
            upper.block->counts + kUpperStart);
  insertBlockAfter(counts, place, upper);
  // The group may have split: find the halves again.
  Place lower = placeOf(counts, lowerBlock.windows[0]);
  refAt(counts, lower).size = kHalf;
  settle(refAt(counts, lower));
  if (place.slot <= kHalf) return insertInto(refAt(counts, lower), place.slot, window);
  return insertInto(*nextBlock(counts, lower), place.slot - kHalf, window);
}

/// Puts a new entry for `window` at the place, whose block is full.
int64_t& insertIntoFull(WindowCounts& counts, const Place& place, int64_t window) {
  BlockRef* next = nextBlock(counts, place);
  if (place.slot == kCapacity && next == nullptr)
    return insertIntoNewLastBlock(counts, place, window);
  if (next != nullptr && next->size < kCapacity)
    return insertMovingIntoNext(refAt(counts, place), *next, place.slot, window);
  if (BlockRef* previous = previousBlock(counts, place);
      previous != nullptr && previous->size < kCapacity)
    return insertMovingIntoPrevious(refAt(counts, place), *previous, place.slot, window);
  return insertSplitting(counts, place, window);
}

/// The count at the slot before the place, when that is the window one below `window`.
int64_t countBelow(WindowCounts& counts, const Place& place, int64_t window) {
  const int64_t below = static_cast<int64_t>(static_cast<uint64_t>(window) - 1);
  if (window == INT64_MIN) return countOf(counts, below);  // wraps to the top window
  const BlockRef& ref = refAt(counts, place);
  if (place.slot > 0) {
    const size_t at = place.slot - 1;
    return windowsOf(ref)[at] == below ? countsOf(ref)[at] : 0;
  }
  const BlockRef* previous = previousBlock(counts, place);
  if (previous == nullptr) return 0;
  return previous->last == below ? countsOf(*previous)[previous->size - 1] : 0;
}

using PendingCount = WindowCounts::PendingCount;

size_t pendingLimit(const WindowCounts& counts) {
  return std::max(kFewestPending, counts.windows / 8);
}

/// Sorts the counts put aside by window and adds up those of the same window: what is left is
/// one entry a window, in ascending order.
void sortAndCombine(std::vector<PendingCount>& pending) {
  std::sort(pending.begin(), pending.end(),
            [](const PendingCount& a, const PendingCount& b) { return a.window < b.window; });
  size_t kept = 0;
  for (size_t i = 0; i < pending.size(); ++i) {
    if (kept > 0 && pending[kept - 1].window == pending[i].window)
      pending[kept - 1].count += pending[i].count;
    else
      pending[kept++] = pending[i];
  }
  pending.resize(kept);
}

/// The entries of the blocks in order as one sequence, once every block but the last is full
/// and starts its page: entry i stands at slot i % kCapacity of block i / kCapacity.
struct PackedEntries {
  const std::vector<BlockRef>& refs;
  int64_t& window(size_t i) const { return refs[i / kCapacity].block->windows[i % kCapacity]; }
  int64_t& count(size_t i) const { return refs[i / kCapacity].block->counts[i % kCapacity]; }
};

/// Moves the entries of the blocks down so that they stand as PackedEntries has them. An
/// entry never moves up, and only to a slot that was read before, so the moves overwrite none.
void pack(std::vector<BlockRef>& refs) {
  bool packed = true;
  for (size_t b = 0; b < refs.size(); ++b)
    packed = packed && refs[b].start == 0 && (refs[b].size == kCapacity || b + 1 == refs.size());
  if (packed) return;
  PackedEntries entries{refs};
  size_t to = 0;
  for (const BlockRef& ref : refs) {
    for (size_t k = ref.start; k < ref.start + ref.size; ++k, ++to) {
      const int64_t window = ref.block->windows[k];
      const int64_t count = ref.block->counts[k];
      entries.window(to) = window;
      entries.count(to) = count;
    }
  }
}

/// Moves the packed entries below `from` whose windows are above `window` up to below `to`,
/// from the top down, as far as they go within one block of each; returns how many moved.
size_t moveUpWhileAbove(const PackedEntries& entries, size_t from, size_t to, int64_t window) {
  Block& source = *entries.refs[(from - 1) / kCapacity].block;
  Block& target = *entries.refs[(to - 1) / kCapacity].block;
  const size_t sourceSlot = (from - 1) % kCapacity;
  const size_t targetSlot = (to - 1) % kCapacity;
  const size_t most = std::min(sourceSlot, targetSlot) + 1;
  size_t moved = 0;
  while (moved < most && source.windows[sourceSlot - moved] > window) {
    target.windows[targetSlot - moved] = source.windows[sourceSlot - moved];
    target.counts[targetSlot - moved] = source.counts[sourceSlot - moved];
    ++moved;
  }
  return moved;
}

/// Merges `pending` (ascending, one entry a window) into the first `stored` packed entries,
/// from the top down: the entries above a pending one move up by the pending ones not yet
/// merged, so none is overwritten before it is read; those of a shared window add up. The
/// blocks have room for `stored + pending.size()` entries. Returns the entries there are now.
size_t mergeFromTheTop(const PackedEntries& entries, size_t stored,
                       const std::vector<PendingCount>& pending) {
  size_t from = stored;  // entries [0, from) are still to be merged
  size_t waiting = pending.size();
  size_t to = stored + waiting;  // entries [to, ...) are merged
  while (waiting > 0) {
    const PendingCount& next = pending[waiting - 1];
    // The entries above the pending one move up, a run within a block at a time.
    while (from > 0 && entries.window(from - 1) > next.window) {
      const size_t moved = moveUpWhileAbove(entries, from, to, next.window);
      from -= moved;
      to -= moved;
    }
    --to;
    int64_t count = next.count;
    if (from > 0 && entries.window(from - 1) == next.window) count += entries.count(--from);
    entries.window(to) = next.window;
    entries.count(to) = count;
    --waiting;
  }
  // Each window that both had left a slot free between the entries below and those merged.
  const size_t shared = to - from;
  if (shared > 0) {
    for (size_t i = to; i < stored + pending.size(); ++i) {
      entries.window(i - shared) = entries.window(i);
      entries.count(i - shared) = entries.count(i);
    }
  }
  return stored + pending.size() - shared;
}

/// Merges the counts put aside into the stored ones, keeping the memory that held them.
void mergePending(WindowCounts& counts) {
  if (counts.pending.empty()) return;
  std::vector<PendingCount>& pending = counts.pending;
  sortAndCombine(pending);
  const size_t stored = counts.windows;
  const size_t storedBlocks = (stored + kCapacity - 1) / kCapacity;
  const size_t mostBlocks = (stored + pending.size() + kCapacity - 1) / kCapacity;

  // Everything that needs memory comes first, so that running out of it changes nothing.
  std::vector<BlockRef> refs;
  size_t blocksNow = 0;
  for (const Group& group : counts.groups) blocksNow += group.blocks.size();
  refs.reserve(blocksNow + mostBlocks);
  for (const Group& group : counts.groups)
    refs.insert(refs.end(), group.blocks.begin(), group.blocks.end());
  std::vector<Block*> added;
  added.reserve(mostBlocks - storedBlocks);
  while (added.size() < mostBlocks - storedBlocks) added.push_back(newBlock(counts));
  const size_t groupCount =
      (mostBlocks + WindowCounts::kGroupCapacity - 1) / WindowCounts::kGroupCapacity;
  std::vector<Group> groups(groupCount);
  for (Group& group : groups) group.blocks.reserve(WindowCounts::kGroupCapacity + 1);

  pack(refs);
  for (size_t b = storedBlocks; b < refs.size(); ++b) releaseBlock(counts, refs[b].block);
  refs.resize(storedBlocks);
  for (Block* block : added) refs.push_back({0, 0, 0, 0, block});
  const size_t windows = mergeFromTheTop(PackedEntries{refs}, stored, pending);

  const size_t blocks = (windows + kCapacity - 1) / kCapacity;
  for (size_t b = blocks; b < refs.size(); ++b) releaseBlock(counts, refs[b].block);
  for (size_t b = 0; b < blocks; ++b) {
    BlockRef ref = refs[b];
    ref.start = 0;
    ref.size = static_cast<uint32_t>(std::min(kCapacity, windows - b * kCapacity));
    settle(ref);
    Group& group = groups[b / WindowCounts::kGroupCapacity];
    group.blocks.push_back(ref);
    group.first = group.blocks.front().first;
  }
  groups.resize((blocks + WindowCounts::kGroupCapacity - 1) / WindowCounts::kGroupCapacity);
  counts.groups.swap(groups);
  counts.windows = windows;
  pending.clear();
}

}  // namespace

WindowCounts::WindowCounts(WindowCounts&& other) noexcept
    : groups(std::move(other.groups)),
      windows(std::exchange(other.windows, 0)),
      slabs(std::move(other.slabs)),
      slabPagesUsed(std::exchange(other.slabPagesUsed, 0)),
      pending(std::move(other.pending)) {
  other.groups.clear();
  other.slabs.clear();
  other.pending.clear();
}

WindowCounts& WindowCounts::operator=(WindowCounts&& other) noexcept {
  if (this != &other) {
    std::swap(groups, other.groups);
    std::swap(windows, other.windows);
    std::swap(slabs, other.slabs);
    std::swap(slabPagesUsed, other.slabPagesUsed);
    std::swap(pending, other.pending);
  }
  return *this;
}

WindowCounts::~WindowCounts() {
  for (char* slab : slabs) ::munmap(slab, kSlabBytes);
}

int64_t countOf(const WindowCounts& counts, int64_t window) {
  if (counts.groups.empty()) return 0;
  Place place = placeOf(counts, window);
  const BlockRef& ref = counts.groups[place.group].blocks[place.block];
  return place.slot < ref.size && windowsOf(ref)[place.slot] == window ? countsOf(ref)[place.slot]
                                                                       : 0;
}

int64_t& countSlot(WindowCounts& counts, int64_t window, int64_t& below) {
  if (counts.groups.empty()) {
    below = 0;  // nothing is stored yet
    Group group;
    group.blocks.reserve(WindowCounts::kGroupCapacity + 1);
    group.blocks.push_back({window, window, 0, 0, newBlock(counts)});
    group.first = window;
    counts.groups.push_back(std::move(group));
    ++counts.windows;
    return insertInto(counts.groups.back().blocks.back(), 0, window);
  }
  Place place = placeOf(counts, window);
  below = countBelow(counts, place, window);
  BlockRef& ref = refAt(counts, place);
  if (place.slot < ref.size && windowsOf(ref)[place.slot] == window)
    return countsOf(ref)[place.slot];
  ++counts.windows;
  int64_t& count = ref.size < kCapacity ? insertInto(ref, place.slot, window)
                                        : insertIntoFull(counts, place, window);
  // Only the place's group and a new group after it can have a new first block or window.
  for (size_t g = place.group; g < std::min(place.group + 2, counts.groups.size()); ++g)
    counts.groups[g].first = counts.groups[g].blocks.front().first;
  return count;
}

size_t storedBytes(const WindowCounts& counts) {
  size_t blocks = 0;
  for (const Group& group : counts.groups) blocks += group.blocks.size();
  return blocks * sizeof(Block);
}

void releaseBlock(WindowCounts& counts, Block* block) {
  (void)counts;
  // The page goes back to the system at once; the mapping stays until the counts go. Where
  // pages are larger than a block, they go back only with the counts.
  static const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize == static_cast<long>(kPageBytes)) ::madvise(block, kPageBytes, MADV_DONTNEED);
}

int64_t& deferredCountSlot(WindowCounts& counts, int64_t window) {
  if (counts.groups.empty() || window >= counts.groups.back().blocks.back().last) {
    int64_t below = 0;
    return countSlot(counts, window, below);  // the last window, or a new one above it
  }
  std::vector<PendingCount>& pending = counts.pending;
  const size_t limit = pendingLimit(counts);
  if (pending.size() >= limit) mergePending(counts);
  // The memory is kept from one merge to the next, with room to grow.
  if (pending.empty() && pending.capacity() < limit) pending.reserve(2 * limit);
  pending.push_back({window, 0});
  return pending.back().count;
}

void mergePendingCounts(WindowCounts& counts) {
  mergePending(counts);
  std::vector<PendingCount>().swap(counts.pending);
}