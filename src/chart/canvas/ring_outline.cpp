#include "chart/canvas/ring_outline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

namespace {

// How near a threshold, in grid units, a centre may come before rounding could decide a corner:
// the offsets are exact to far better than 1e-9 pixel (2^-20 grid units is about 1.5e-8 pixel)
// for every image up to the canvas's largest size.
constexpr double kMargin = 1.0 / (1 << 20);
constexpr double kMaxRingPixels = 64;  // radius and line width
constexpr double kMinSegmentPixels = 0.25;

const PathElement& arcOf(const Path& ring) { return ring.elements[1]; }

// The move point and the arc's end fall on its start, in points: the stroke's first and closing
// segments are then of length zero, and only the arc's own segments remain.
bool endsOnStart(const Path& ring, const std::vector<double>& radiusCos,
                 const std::vector<double>& radiusSin) {
  const PathElement& move = ring.elements[0];
  const PathElement& arc = arcOf(ring);
  const double startX = arc.x + radiusCos.front(), startY = arc.y + radiusSin.front();
  return move.x == startX && move.y == startY && arc.x + radiusCos.back() == startX &&
         arc.y + radiusSin.back() == startY;
}

void addCorner(RingAxis& axis, double offsetPx) {
  const double grid = offsetPx * 64;
  const double whole = std::floor(grid);
  axis.whole.push_back(static_cast<int32_t>(whole));
  axis.leastWhole = std::min(axis.leastWhole, axis.whole.back());
  axis.greatestWhole = std::max(axis.greatestWhole, axis.whole.back());
  axis.fraction.push_back(grid - whole);
  axis.leastFraction = std::min(axis.leastFraction, grid - whole);
  axis.greatestFraction = std::max(axis.greatestFraction, grid - whole);
  axis.reach = std::max(axis.reach, std::abs(offsetPx));
}

void sortThresholds(RingAxis& axis) {
  std::vector<size_t> order(axis.fraction.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [&axis](size_t a, size_t b) { return axis.fraction[a] > axis.fraction[b]; });
  axis.maskAfter.assign(1, 0);
  for (size_t corner : order) {
    axis.thresholds.push_back(1 - axis.fraction[corner]);
    axis.maskAfter.push_back(axis.maskAfter.back() | uint64_t{1} << corner);
  }
}

// How many of the ascending thresholds are at or below e (std::upper_bound's index), by halving
// with a selection instead of a branch: a chart's rings pass the same thresholds in the same
// order whatever their heights, but among the line's branches of a noisy rate the predictor
// loses track of them.
size_t thresholdsPassed(const std::vector<double>& thresholds, double e) {
  if (thresholds.empty()) return 0;
  const double* base = thresholds.data();
  for (size_t n = thresholds.size(); n > 1;) {
    const size_t half = n / 2;
    base = base[half] <= e ? base + half : base;
    n -= half;
  }
  return static_cast<size_t>(base - thresholds.data()) + (*base <= e ? 1 : 0);
}

// The centre's grid unit along one axis and the corners it has moved past a grid line; false
// when a corner is too near one to be sure, or the ring comes within a pixel of the image's side.
bool placeAxis(const RingAxis& axis, double centrePx, int sizePx, int64_t& unit, uint64_t& mask,
               uint32_t& passedCount) {
  if (!(centrePx - axis.reach >= 1 && centrePx + axis.reach <= sizePx - 1)) return false;
  const double grid = centrePx * 64;
  const double floorGrid = std::floor(grid);
  const double e = grid - floorGrid;  // exact
  // A corner's grid value is in doubt where e plus its fraction comes near a whole number: 1
  // at a threshold, 0 or 2 only for a centre and a corner both near a grid line.
  if (!(e + axis.leastFraction > kMargin && e + axis.greatestFraction < 2 - kMargin)) {
    return false;
  }
  const auto passed =
      axis.thresholds.begin() + static_cast<std::ptrdiff_t>(thresholdsPassed(axis.thresholds, e));
  if (passed != axis.thresholds.begin() && !(e - *(passed - 1) > kMargin)) return false;
  if (passed != axis.thresholds.end() && !(*passed - e > kMargin)) return false;
  unit = static_cast<int64_t>(floorGrid);
  passedCount = static_cast<uint32_t>(passed - axis.thresholds.begin());
  mask = axis.maskAfter[passedCount];
  return true;
}

}  // namespace

bool isRingPath(const Path& path) {
  const std::vector<PathElement>& e = path.elements;
  return e.size() == 3 && e[0].kind == PathElement::Kind::move &&
         e[1].kind == PathElement::Kind::arc && e[2].kind == PathElement::Kind::close;
}

bool makeRingOutline(const Path& ring, const PixelMapping& mapping, double widthPx,
                     const ArcAngles& angles, const std::vector<SegmentSides>& sides,
                     RingOutline& outline) {
  const PathElement& arc = arcOf(ring);
  const double radiusPx = toPixels(arc.radius);
  const size_t points = angles.cosines.size();
  if (!(radiusPx > 0 && radiusPx <= kMaxRingPixels && widthPx > 0 && widthPx <= kMaxRingPixels) ||
      points < 3 || points - 1 > kMaxRingSegments || sides.size() != points - 1) {
    return false;
  }
  RingOutline made;
  made.shape = outline.shape;
  made.failures = outline.failures;
  for (size_t i = 0; i < points; ++i) {
    made.radiusCos.push_back(arc.radius * angles.cosines[i]);
    made.radiusSin.push_back(arc.radius * angles.sines[i]);
  }
  if (!endsOnStart(ring, made.radiusCos, made.radiusSin)) return false;
  const PixelPoint centre = mapPoint(mapping, arc.x, arc.y);
  for (size_t i = 0; i + 1 < points; ++i) {
    const PixelPoint p = mapPoint(mapping, arc.x + made.radiusCos[i], arc.y + made.radiusSin[i]);
    const PixelPoint q =
        mapPoint(mapping, arc.x + made.radiusCos[i + 1], arc.y + made.radiusSin[i + 1]);
    if (!(std::hypot(q.x - p.x, q.y - p.y) >= kMinSegmentPixels)) return false;
  }
  for (const SegmentSides& s : sides) {
    for (const PixelPoint& corner : {s.a, s.b, s.c, s.d}) {
      addCorner(made.x, corner.x - centre.x);
      addCorner(made.y, corner.y - centre.y);
    }
  }
  sortThresholds(made.x);
  sortThresholds(made.y);
  made.segments = sides.size();
  made.valid = true;
  outline = std::move(made);
  return true;
}

bool placeRing(RingOutline& outline, const Path& ring, int imageWidth, int imageHeight,
               RingPlacement& placed) {
  if (!outline.valid || !endsOnStart(ring, outline.radiusCos, outline.radiusSin)) return false;
  const PathElement& arc = arcOf(ring);
  const PixelPoint centre = mapPoint({Rotation{}, outline.shape.heightPx}, arc.x, arc.y);
  int64_t unitX = 0;
  if (!placeAxis(outline.x, centre.x, imageWidth, unitX, placed.maskX, placed.passedX)) {
    return false;
  }
  // The centre's slot, or the next ones while they hold other centres: a few heights never
  // take each other's places. With every slot taken, the first is given up.
  const uint64_t bits = std::bit_cast<uint64_t>(centre.y);
  const size_t slots = outline.yPlacements.size();  // a power of two
  const size_t home = static_cast<size_t>((bits ^ bits >> 29) * 0x9E3779B97F4A7C15u >> 32);
  AxisPlacement* found = nullptr;
  for (size_t probe = 0; probe < slots && found == nullptr; ++probe) {
    AxisPlacement& slot = outline.yPlacements[(home + probe) & (slots - 1)];
    if ((slot.centrePx == centre.y && slot.sizePx == imageHeight) || std::isnan(slot.centrePx)) {
      found = &slot;
    }
  }
  AxisPlacement& y = found != nullptr ? *found : outline.yPlacements[home & (slots - 1)];
  if (!(y.centrePx == centre.y && y.sizePx == imageHeight)) {
    y = {centre.y, imageHeight};
    y.placed = placeAxis(outline.y, centre.y, imageHeight, y.unit, y.mask, y.passed);
  }
  if (!y.placed) return false;
  const int64_t unitY = y.unit;
  placed.maskY = y.mask;
  placed.passedY = y.passed;
  placed.column = static_cast<int32_t>(unitX >> 6);
  placed.row = static_cast<int32_t>(unitY >> 6);
  placed.phaseX = static_cast<int32_t>(unitX & 63);
  placed.phaseY = static_cast<int32_t>(unitY & 63);
  return true;
}

void ringCorners(const RingOutline& outline, const RingPlacement& placed,
                 std::vector<Sides<GridPoint>>& out) {
  const int32_t unitX = placed.column * 64 + placed.phaseX;
  const int32_t unitY = placed.row * 64 + placed.phaseY;
  const auto corner = [&](size_t k) -> GridPoint {
    return {unitX + outline.x.whole[k] + static_cast<int32_t>(placed.maskX >> k & 1),
            unitY + outline.y.whole[k] + static_cast<int32_t>(placed.maskY >> k & 1)};
  };
  out.clear();
  for (size_t j = 0; j < outline.segments; ++j) {
    out.push_back({corner(4 * j), corner(4 * j + 1), corner(4 * j + 2), corner(4 * j + 3)});
  }
}
