#include "chart/canvas/shape_stamps.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace {

// Four independent lanes, one per coordinate, so that hashing a shape's edges is not one long
// chain of multiplications.
uint64_t keyHash(FillRule rule, std::span<const GridEdge> edges) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  uint64_t lanes[4] = {rule == FillRule::nonZero ? 1u : 2u, 3, 5, 7};
  for (const GridEdge& e : edges) {
    const uint32_t values[4] = {static_cast<uint32_t>(e.x0), static_cast<uint32_t>(e.y0),
                                static_cast<uint32_t>(e.x1), static_cast<uint32_t>(e.y1)};
    for (int i = 0; i < 4; ++i) lanes[i] = (std::rotl(lanes[i], 5) ^ values[i]) * kMultiplier;
  }
  uint64_t h = edges.size();
  for (uint64_t lane : lanes) h = (std::rotl(h, 5) ^ lane) * kMultiplier;
  return h ^ (h >> 29);
}

void blendCovered(Image& image, std::span<const CoveredPixel> covered, int row0, int column0,
                  Colour colour) {
  const bool opaque = colour.a == 255;
  const uint8_t held[4] = {colour.r, colour.g, colour.b, 255};
  for (const CoveredPixel& c : covered) {
    const size_t at = (static_cast<size_t>(row0 + c.row) * image.width + (column0 + c.column)) * 4;
    uint8_t* pixel = &image.pixels[at];
    // An opaque colour leaves a pixel that already holds it as it is (see blendPixel): the
    // common case where many rings overlap.
    if (opaque && std::memcmp(pixel, held, 4) == 0) continue;
    blendPixel(pixel, colour, widenCoverage(c.coverage12));
  }
}

}  // namespace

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
  std::vector<GridEdge>& relative = stamps.relative;
  relative.clear();
  for (const GridEdge& e : edges) {
    if (e.y0 == e.y1) continue;  // a horizontal edge adds nothing
    relative.push_back({e.x0 - dx, e.y0 - dy, e.x1 - dx, e.y1 - dy});
  }
  const bool stampable = relative.size() <= kMaxStampEdges;
  const uint64_t hash = stampable ? keyHash(rule, relative) : 0;
  // The slot of the stamp with this hash, or the empty slot where it would go.
  const size_t mask = stamps.slots.size() - 1;  // a power of two
  size_t slot = hash & mask;
  while (stampable && stamps.slots[slot] != 0 &&
         stamps.stamps[stamps.slots[slot] - 1].hash != hash) {
    slot = (slot + 1) & mask;
  }
  if (stampable && stamps.slots[slot] != 0) {
    const ShapeStamp& stamp = stamps.stamps[stamps.slots[slot] - 1];
    if (stamp.rule == rule && stamp.edges == relative) {
      blendCovered(image, stamp.covered, row0, column0, colour);
      ++stamps.reused;
      return;
    }
  }
  for (const GridEdge& e : edges) addGridEdge(rasteriser, e);
  stamps.covered.clear();
  const bool closedRows = sweepShape(rasteriser, rule, stamps.covered);
  blendCovered(image, stamps.covered, 0, 0, colour);
  // A shape whose hash another stamp holds is not kept: the first keeps its slot.
  // At most half the slots are used, so a probe always ends at an empty one.
  if (!stampable || !closedRows || 2 * (stamps.stamps.size() + 1) > stamps.slots.size() ||
      stamps.slots[slot] != 0) {
    return;
  }
  ShapeStamp stamp{hash, rule, relative, stamps.covered};
  for (CoveredPixel& c : stamp.covered) {
    c.row -= row0;
    c.column -= column0;
  }
  stamps.stamps.push_back(std::move(stamp));
  stamps.slots[slot] = static_cast<uint32_t>(stamps.stamps.size());
}
