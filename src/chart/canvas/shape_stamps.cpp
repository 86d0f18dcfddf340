#include "chart/canvas/shape_stamps.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace {

// Four independent lanes, so that hashing a key is not one long chain of multiplications.
uint64_t keyHash(std::span<const int32_t> key) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t lanes[4] = {1, 3, 5, 7};
  size_t i = 0;
  for (; i + 4 <= key.size(); i += 4) {
    for (size_t k = 0; k < 4; ++k) {
      lanes[k] = (std::rotl(lanes[k], 5) ^ static_cast<uint32_t>(key[i + k])) * kMultiplier;
    }
  }
  for (int k = 0; i < key.size(); ++i, ++k) {
    lanes[k] = (std::rotl(lanes[k], 5) ^ static_cast<uint32_t>(key[i])) * kMultiplier;
  }
  uint64_t h = key.size();
  for (uint64_t lane : lanes) h = (std::rotl(h, 5) ^ lane) * kMultiplier;
  return h ^ (h >> 29);
}

// An opaque colour leaves a pixel that already holds it as it is (see blendPixel): the common
// case where many rings overlap, tested as one comparison.
bool holds(const uint8_t* pixel, const uint8_t (&held)[kImageBytesPerPixel]) {
  return std::memcmp(pixel, held, kImageBytesPerPixel) == 0;
}

// The top 16 bits of a hash, where a slot keeps them.
uint32_t slotTag(uint64_t hash) { return static_cast<uint32_t>(hash >> 48) << 16; }

// A run's first word: the offset of its first pixel from the origin pixel's, in pixels, above
// its length (kRunLengthBits). One word instead of two keeps a ring's stamp some 50 bytes
// smaller: a chart of noisy counts keeps more stamps than the nearer caches hold.
constexpr int kRunLengthBits = 11;
constexpr int32_t kMaxRunOffset = (int32_t{1} << (31 - kRunLengthBits)) - 1;
static_assert(kMaxStampPixels < (size_t{1} << kRunLengthBits), "a run's length fits its bits");

// Appends the covered pixels (row by row, left to right) as runs with their offsets from the
// origin pixel's (see ShapeStamp); false, with `words` as it was, when an offset does not fit
// its bits (a large shape on a wide image), and the shape is not kept.
bool appendRuns(std::span<const CoveredPixel> covered, int row0, int column0, int imageWidth,
                std::vector<int32_t>& words) {
  const size_t before = words.size();
  size_t run = 0;  // the word of the open run's offset and length
  for (size_t i = 0; i < covered.size(); ++i) {
    const CoveredPixel& c = covered[i];
    const bool continues =
        i > 0 && c.row == covered[i - 1].row && c.column == covered[i - 1].column + 1;
    if (!continues) {
      const int64_t offset = static_cast<int64_t>(c.row - row0) * imageWidth + (c.column - column0);
      if (offset > kMaxRunOffset || offset < -kMaxRunOffset - 1) {
        words.resize(before);
        return false;
      }
      run = words.size();
      words.push_back(static_cast<int32_t>(static_cast<uint32_t>(offset) << kRunLengthBits));
    }
    const uint32_t coverage = widenCoverage(c.coverage12);
    if ((words[run] & 1) == 0) {  // an even length so far: a new word of two coverages
      words.push_back(static_cast<int32_t>(coverage));
    } else {
      words.back() = static_cast<int32_t>(static_cast<uint32_t>(words.back()) | coverage << 16);
    }
    ++words[run];  // the length, in the low bits (at most kMaxStampPixels)
  }
  return true;
}

// The empty slot where a stamp of the hash goes (none of the stamps has it).
size_t emptySlot(const ShapeStamps& stamps, uint64_t hash) {
  const size_t mask = stamps.slots.size() - 1;
  size_t slot = hash & mask;
  while (stamps.slots[slot] != 0) slot = (slot + 1) & mask;
  return slot;
}

// The tables with `size` slots (a power of two, at least as many as they hold): the stamps
// placed anew, and the hashes seen once where they fall.
void resizeTables(ShapeStamps& stamps, size_t size) {
  stamps.slots.assign(size, 0);
  for (size_t i = 0; i < stamps.stamps.size(); ++i) {
    const uint64_t hash = stamps.stamps[i].hash;
    stamps.slots[emptySlot(stamps, hash)] = slotTag(hash) | static_cast<uint32_t>(i + 1);
  }
  std::vector<uint64_t> seen(size, 0);
  for (const uint64_t hash : stamps.seenOnce) {
    if (hash != 0) seen[hash & (size - 1)] = hash;
  }
  stamps.seenOnce = std::move(seen);
}

}  // namespace

StampLookup findStamp(const ShapeStamps& stamps, std::span<const int32_t> key) {
  StampLookup lookup;
  if (key.size() > kMaxStampKey) return lookup;
  lookup.keyable = true;
  lookup.hash = keyHash(key);
  // The slot of the stamp with this hash, or the empty slot where it would go; at most half
  // the slots are used, so a probe always ends.
  if (stamps.slots.empty()) return lookup;      // nothing kept yet
  const size_t mask = stamps.slots.size() - 1;  // a power of two
  const uint32_t tag = slotTag(lookup.hash);
  size_t slot = lookup.hash & mask;
  for (;; slot = (slot + 1) & mask) {
    const uint32_t held = stamps.slots[slot];
    if (held == 0) break;
    if ((held & 0xFFFF0000u) == tag && stamps.stamps[(held & 0xFFFFu) - 1].hash == lookup.hash) {
      const ShapeStamp& stamp = stamps.stamps[(held & 0xFFFFu) - 1];
      if (stamp.keySize == key.size() && std::memcmp(stamp.words.data() + stamp.runWords(),
                                                     key.data(), key.size() * sizeof key[0]) == 0) {
        lookup.stamp = &stamp;
      }
      break;
    }
  }
  lookup.slot = slot;
  return lookup;
}

PlacedRingSlot placedRingSlot(PlacedRingStamps& table, const RingOutline& outline,
                              const RingPlacement& placed) {
  if (!(table.shape == outline.shape) ||
      table.placementsX != 64 * (outline.x.thresholds.size() + 1) ||
      table.placementsY != 64 * (outline.y.thresholds.size() + 1)) {
    table = PlacedRingStamps{};
    table.shape = outline.shape;
    table.placementsX = 64 * (outline.x.thresholds.size() + 1);
    table.placementsY = 64 * (outline.y.thresholds.size() + 1);
    table.rowOf.assign(table.placementsY, -1);
  }
  const size_t y =
      static_cast<size_t>(placed.phaseY) * (outline.y.thresholds.size() + 1) + placed.passedY;
  const size_t x =
      static_cast<size_t>(placed.phaseX) * (outline.x.thresholds.size() + 1) + placed.passedX;
  int32_t& row = table.rowOf[y];
  if (row < 0) {
    if ((table.rows.size() + 1) * table.placementsX * sizeof(PlacedRingStamps::Entry) >
        kMaxRingRowBytes)
      return {};
    row = static_cast<int32_t>(table.rows.size());
    table.rows.emplace_back().entries.resize(table.placementsX);
  }
  PlacedRingStamps::Row& kept = table.rows[static_cast<size_t>(row)];
  return {&kept, &kept.entries[x]};
}

void keepPlacedRing(PlacedRingStamps& table, const PlacedRingSlot& slot,
                    std::span<const CoveredPixel> covered, int row0, int column0, int imageWidth) {
  PlacedRingStamps::Row& row = *slot.row;
  const size_t before = row.runs.size();
  if (covered.size() > kMaxStampPixels ||
      table.keptWords + 2 * covered.size() + 2 > kMaxRingStampWords) {
    return;
  }
  if (!appendRuns(covered, row0, column0, imageWidth, row.runs)) return;
  *slot.entry = {static_cast<uint32_t>(before), static_cast<uint32_t>(row.runs.size() - before)};
  table.keptWords += row.runs.size() - before;
  ++row.stamps;
  // Laid out again in the entries' order each time the stamps grow by a quarter: the copying
  // comes to a few times the runs in all.
  if (row.stamps >= row.laidOutAt + row.laidOutAt / 4 + 64) {
    std::vector<int32_t> runs;
    runs.reserve(row.runs.size());
    for (PlacedRingStamps::Entry& e : row.entries) {
      if (e.words == 0) continue;
      const auto from = row.runs.begin() + e.offset;
      e.offset = static_cast<uint32_t>(runs.size());
      runs.insert(runs.end(), from, from + e.words);
    }
    row.runs = std::move(runs);
    row.laidOutAt = row.stamps;
  }
}

bool strokeCornersKey(std::span<const Sides<GridPoint>> corners,
                      std::span<const FlatPath::Range> drawn, int32_t column0, int32_t row0,
                      std::vector<int32_t>& key) {
  const int32_t dx = column0 * 64, dy = row0 * 64;
  bool fits = true;
  const auto corner = [dx, dy, &fits](const GridPoint& p) {
    const int32_t x = p.x - dx, y = p.y - dy;
    fits = fits && x >= INT16_MIN && x <= INT16_MAX && y >= INT16_MIN && y <= INT16_MAX;
    return static_cast<int32_t>(static_cast<uint16_t>(x) |
                                static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
  };
  key.resize(1 + drawn.size() + 4 * corners.size());
  int32_t* word = key.data();
  *word++ = static_cast<int32_t>(StampKind::strokeCorners);
  for (const FlatPath::Range& r : drawn) {
    *word++ = static_cast<int32_t>((r.end - r.begin) * 2 + (r.closed ? 1 : 0));
    for (size_t i = r.begin; i < r.end; ++i) {
      const Sides<GridPoint>& g = corners[i];
      *word++ = corner(g.a);
      *word++ = corner(g.b);
      *word++ = corner(g.c);
      *word++ = corner(g.d);
    }
  }
  if (!fits) key.clear();
  return fits;
}

void placedRingKey(const RingShape& shape, const RingPlacement& placed, std::vector<int32_t>& key) {
  key.clear();
  const auto add64 = [&key](uint64_t v) {
    key.push_back(static_cast<int32_t>(static_cast<uint32_t>(v)));
    key.push_back(static_cast<int32_t>(static_cast<uint32_t>(v >> 32)));
  };
  key.push_back(static_cast<int32_t>(StampKind::placedRing));
  for (double v : {shape.radius, shape.start, shape.sweep, shape.widthPx}) {
    add64(std::bit_cast<uint64_t>(v));
  }
  key.insert(key.end(), {shape.heightPx, placed.phaseX, placed.phaseY});
  add64(placed.maskX);
  add64(placed.maskY);
}

void paintStamp(Image& image, const ShapeStamp& stamp, int row0, int column0, Colour colour) {
  paintStampRuns(image, stamp.words.data(), stamp.runWords(), row0, column0, colour);
}

void paintStampRuns(Image& image, const int32_t* runs, size_t words, int row0, int column0,
                    Colour colour) {
  const bool opaque = colour.a == 255;
  const uint8_t held[kImageBytesPerPixel] = {colour.r, colour.g, colour.b};
  uint8_t* origin = image.pixels.data() + (static_cast<int64_t>(row0) * image.width + column0) *
                                              static_cast<int64_t>(kImageBytesPerPixel);
  const int32_t* p = runs;
  const int32_t* end = runs + words;
  while (p != end) {
    uint8_t* pixel = origin + static_cast<ptrdiff_t>(p[0] >> kRunLengthBits) *
                                  static_cast<ptrdiff_t>(kImageBytesPerPixel);
    const int32_t length = p[0] & ((int32_t{1} << kRunLengthBits) - 1);
    const int32_t* coverages = p + 1;
    for (int32_t i = 0; i < length; ++i, pixel += kImageBytesPerPixel) {
      if (opaque && holds(pixel, held)) continue;
      const uint32_t pair = static_cast<uint32_t>(coverages[i / 2]);
      blendPixel(pixel, colour, i % 2 == 0 ? pair & 0xFFFFu : pair >> 16);
    }
    p = coverages + (length + 1) / 2;
  }
}

bool compositeCovered(Rasteriser& rasteriser, Image& image, FillRule rule, Colour colour,
                      std::vector<CoveredPixel>& covered, const std::function<void()>& addEdges) {
  covered.clear();
  bool closedRows = true;
  do {
    addEdges();
    closedRows = sweepShape(rasteriser, rule, covered) && closedRows;
  } while (nextBand(rasteriser));
  const bool opaque = colour.a == 255;
  const uint8_t held[kImageBytesPerPixel] = {colour.r, colour.g, colour.b};
  for (const CoveredPixel& c : covered) {
    uint8_t* pixel = &image.pixels[pixelOffset(image, c.row, c.column)];
    if (opaque && holds(pixel, held)) continue;
    blendPixel(pixel, colour, widenCoverage(c.coverage12));
  }
  return closedRows;
}

bool compositeAndKeep(Rasteriser& rasteriser, ShapeStamps& stamps, Image& image, FillRule rule,
                      Colour colour, const StampLookup& lookup, std::span<const int32_t> key,
                      int row0, int column0, const std::function<void()>& addEdges) {
  const bool closedRows =
      compositeCovered(rasteriser, image, rule, colour, stamps.covered, addEdges);
  if (!lookup.keyable) return false;
  if (stamps.slots.empty()) {
    // The first shape offered: the tables are made, and the shape is one seen once.
    resizeTables(stamps, std::min(kFirstSlots, stamps.maxSlots));
    stamps.seenOnce[lookup.hash & (stamps.seenOnce.size() - 1)] = lookup.hash;
    return false;
  }
  // A key whose hash another stamp holds is not kept: the first keeps its slot.
  const bool full = 2 * (stamps.stamps.size() + 1) > stamps.slots.size();
  if (!closedRows || (full && stamps.slots.size() >= stamps.maxSlots) ||
      stamps.slots[lookup.slot] != 0 || stamps.covered.size() > kMaxStampPixels ||
      stamps.keptPixels + stamps.covered.size() > kMaxKeptPixels) {
    return false;
  }
  uint64_t& seen = stamps.seenOnce[lookup.hash & (stamps.seenOnce.size() - 1)];
  if (seen != lookup.hash) {
    seen = lookup.hash;
    return false;
  }
  ShapeStamp stamp{lookup.hash, static_cast<uint32_t>(key.size()), {}};
  std::vector<int32_t>& words = stamp.words;
  words.reserve(3 * stamps.covered.size() / 2 + 4 + key.size());
  if (!appendRuns(stamps.covered, row0, column0, image.width, words)) return false;
  words.insert(words.end(), key.begin(), key.end());
  size_t slot = lookup.slot;
  if (full) {
    resizeTables(stamps, 2 * stamps.slots.size());
    slot = emptySlot(stamps, lookup.hash);
  }
  stamps.keptPixels += stamps.covered.size();
  stamps.stamps.push_back(std::move(stamp));
  stamps.slots[slot] = slotTag(lookup.hash) | static_cast<uint32_t>(stamps.stamps.size());
  return true;
}
