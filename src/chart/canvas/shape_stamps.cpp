#include "chart/canvas/shape_stamps.h"

#include <algorithm>
#include <climits>

namespace {

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDu;
}

uint64_t keyHash(FillRule rule, std::span<const GridEdge> edges) {
  uint64_t h = rule == FillRule::nonZero ? 1 : 2;
  for (const GridEdge& e : edges) {
    h = mix(h, static_cast<uint32_t>(e.x0) | uint64_t{static_cast<uint32_t>(e.y0)} << 32);
    h = mix(h, static_cast<uint32_t>(e.x1) | uint64_t{static_cast<uint32_t>(e.y1)} << 32);
  }
  return h;
}

void blendCovered(Image& image, std::span<const CoveredPixel> covered, int row0, int column0,
                  Colour colour) {
  for (const CoveredPixel& c : covered) {
    const size_t at = (static_cast<size_t>(row0 + c.row) * image.width + (column0 + c.column)) * 4;
    blendPixel(&image.pixels[at], colour, widenCoverage(c.coverage12));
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
  if (stampable) {
    if (auto found = stamps.byKey.find(hash); found != stamps.byKey.end()) {
      const ShapeStamp& stamp = stamps.stamps[found->second];
      if (stamp.rule == rule && stamp.edges == relative) {
        blendCovered(image, stamp.covered, row0, column0, colour);
        return;
      }
    }
  }
  for (const GridEdge& e : edges) addGridEdge(rasteriser, e);
  stamps.covered.clear();
  const bool closedRows = sweepShape(rasteriser, rule, stamps.covered);
  blendCovered(image, stamps.covered, 0, 0, colour);
  if (!stampable || !closedRows || stamps.stamps.size() >= stamps.limit ||
      stamps.byKey.contains(hash)) {
    return;
  }
  ShapeStamp stamp{rule, relative, stamps.covered};
  for (CoveredPixel& c : stamp.covered) {
    c.row -= row0;
    c.column -= column0;
  }
  stamps.byKey.emplace(hash, static_cast<uint32_t>(stamps.stamps.size()));
  stamps.stamps.push_back(std::move(stamp));
}
