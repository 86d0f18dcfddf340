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
    for (int k = 0; k < 4; ++k) {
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
bool holds(const uint8_t* pixel, const uint8_t (&held)[4]) {
  return std::memcmp(pixel, held, 4) == 0;
}

}  // namespace

StampLookup findStamp(const ShapeStamps& stamps, std::span<const int32_t> key) {
  StampLookup lookup;
  if (key.size() > kMaxStampKey) return lookup;
  lookup.keyable = true;
  lookup.hash = keyHash(key);
  // The slot of the stamp with this hash, or the empty slot where it would go; at most half
  // the slots are used, so a probe always ends.
  const size_t mask = stamps.slots.size() - 1;  // a power of two
  size_t slot = lookup.hash & mask;
  while (stamps.slots[slot] != 0 && stamps.stamps[stamps.slots[slot] - 1].hash != lookup.hash) {
    slot = (slot + 1) & mask;
  }
  lookup.slot = slot;
  if (stamps.slots[slot] != 0) {
    const ShapeStamp& stamp = stamps.stamps[stamps.slots[slot] - 1];
    if (stamp.key.size() == key.size() &&
        std::memcmp(stamp.key.data(), key.data(), key.size() * sizeof key[0]) == 0) {
      lookup.stamp = &stamp;
    }
  }
  return lookup;
}

void paintStamp(Image& image, const ShapeStamp& stamp, int row0, int column0, Colour colour) {
  const bool opaque = colour.a == 255;
  const uint8_t held[4] = {colour.r, colour.g, colour.b, 255};
  uint8_t* origin = image.pixels.data() + (static_cast<int64_t>(row0) * image.width + column0) * 4;
  for (const StampPixel& p : stamp.pixels) {
    uint8_t* pixel = origin + p.offset;
    if (opaque && holds(pixel, held)) continue;
    blendPixel(pixel, colour, p.coverage16);
  }
}

void compositeAndKeep(Rasteriser& rasteriser, ShapeStamps& stamps, Image& image, FillRule rule,
                      Colour colour, const StampLookup& lookup, std::span<const int32_t> key,
                      int row0, int column0) {
  stamps.covered.clear();
  const bool closedRows = sweepShape(rasteriser, rule, stamps.covered);
  const bool opaque = colour.a == 255;
  const uint8_t held[4] = {colour.r, colour.g, colour.b, 255};
  for (const CoveredPixel& c : stamps.covered) {
    uint8_t* pixel = &image.pixels[(static_cast<size_t>(c.row) * image.width + c.column) * 4];
    if (opaque && holds(pixel, held)) continue;
    blendPixel(pixel, colour, widenCoverage(c.coverage12));
  }
  // A key whose hash another stamp holds is not kept: the first keeps its slot.
  if (!lookup.keyable || !closedRows || 2 * (stamps.stamps.size() + 1) > stamps.slots.size() ||
      stamps.slots[lookup.slot] != 0 || stamps.covered.size() > kMaxStampPixels ||
      stamps.keptPixels + stamps.covered.size() > kMaxKeptPixels) {
    return;
  }
  uint64_t& seen = stamps.seenOnce[lookup.hash & (stamps.seenOnce.size() - 1)];
  if (seen != lookup.hash) {
    seen = lookup.hash;
    return;
  }
  ShapeStamp stamp{lookup.hash, {key.begin(), key.end()}, {}};
  stamp.pixels.reserve(stamps.covered.size());
  for (const CoveredPixel& c : stamps.covered) {
    // Within the image: below 2^30 bytes for the largest canvas.
    const int64_t offset =
        (static_cast<int64_t>(c.row - row0) * image.width + (c.column - column0)) * 4;
    stamp.pixels.push_back({static_cast<int32_t>(offset), widenCoverage(c.coverage12)});
  }
  stamps.keptPixels += stamp.pixels.size();
  stamps.stamps.push_back(std::move(stamp));
  stamps.slots[lookup.slot] = static_cast<uint32_t>(stamps.stamps.size());
}

void fillGridShape(Rasteriser& rasteriser, ShapeStamps& stamps, Image& image,
                   std::span<const GridEdge> edges, FillRule rule, Colour colour) {
  // The origin: the pixel holding the smallest x and y of any end.
  int32_t minX = INT32_MAX, minY = INT32_MAX;
  for (const GridEdge& e : edges) {
    minX = std::min({minX, e.x0, e.x1});
    minY = std::min({minY, e.y0, e.y1});
  }
  const int32_t column0 = minX >> 6, row0 = minY >> 6;
  const int32_t dx = column0 * 64, dy = row0 * 64;
  std::vector<int32_t>& key = stamps.key;
  key.clear();
  key.push_back(static_cast<int32_t>(rule == FillRule::nonZero ? StampKind::nonZeroEdges
                                                               : StampKind::evenOddEdges));
  for (const GridEdge& e : edges) {
    if (e.y0 == e.y1) continue;  // a horizontal edge adds nothing
    key.insert(key.end(), {e.x0 - dx, e.y0 - dy, e.x1 - dx, e.y1 - dy});
  }
  const StampLookup lookup = findStamp(stamps, key);
  if (lookup.stamp != nullptr) {
    paintStamp(image, *lookup.stamp, row0, column0, colour);
    ++stamps.reused;
    return;
  }
  for (const GridEdge& e : edges) addGridEdge(rasteriser, e);
  compositeAndKeep(rasteriser, stamps, image, rule, colour, lookup, key, row0, column0);
}
