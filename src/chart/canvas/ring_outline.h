#pragma once
// The stroke outline of a full circle, worked out once and placed at every centre: a chart
// strokes the same ring on each of its points.
//
// A stroked corner is the arc point plus the segment's side offset, truncated to the 1/64
// grid. For centres at pixel coordinates X (and likewise Y), every corner lies at X plus an
// offset that does not depend on X, up to rounding far below 1e-9 pixel. Its grid value is
// therefore floor(64 X) + whole + (1 when the centre's fraction of a grid unit e plus the
// offset's fraction reaches 1): the corners of a ring follow from the centre's grid unit and
// from which thresholds e has passed. Where e lies so near a threshold that rounding could
// decide, the ring is not placed and is stroked the ordinary way: every placed ring has
// exactly the corners its own stroke would have.

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "chart/canvas/image.h"
#include "chart/canvas/path.h"
#include "chart/canvas/path_flattening.h"
#include "chart/canvas/pixel_mapping.h"
#include "chart/canvas/stroker.h"

/// What a ring's outline depends on besides its centre: the arc's radius, start and sweep in
/// points, the line width in pixels and the image height (y is mapped from it).
struct RingShape {
  double radius = 0, start = 0, sweep = 0;
  double widthPx = 0;
  int heightPx = 0;
  friend bool operator==(const RingShape&, const RingShape&) = default;
};

/// Rings of at most this many segments are placed (64 corners: one bit each in a mask).
inline constexpr size_t kMaxRingSegments = 16;

/// One axis of the corners' offsets from the centre, in grid units.
struct RingAxis {
  std::vector<int32_t> whole;    ///< floor of each corner's offset, 4 a segment (a, b, c, d)
  std::vector<double> fraction;  ///< what is left, in [0, 1)
  /// 1 - fraction of every corner, ascending, and the corners that have passed each: a centre
  /// fraction e at or past thresholds[i] and short of thresholds[i + 1] gives maskAfter[i + 1].
  std::vector<double> thresholds;
  std::vector<uint64_t> maskAfter;  ///< thresholds.size() + 1 masks, maskAfter[0] = 0
  double leastFraction = 1, greatestFraction = 0;
  int32_t leastWhole = std::numeric_limits<int32_t>::max();     ///< the least of `whole`
  int32_t greatestWhole = std::numeric_limits<int32_t>::min();  ///< the greatest
  double reach = 0;  ///< the largest offset either way, in pixels
};

/// One axis of a ring placed (see placeRing): what the centre coordinate gave.
struct AxisPlacement {
  double centrePx = std::numeric_limits<double>::quiet_NaN();  ///< none: NaN equals nothing
  int sizePx = 0;
  bool placed = false;
  int64_t unit = 0;
  uint64_t mask = 0;
  uint32_t passed = 0;
};

struct RingOutline {
  RingShape shape;
  bool valid = false;
  int failures = 0;      ///< rings of this shape that could not make an outline
  size_t placed = 0;     ///< rings drawn from this outline
  size_t unchanged = 0;  ///< of those, rings whose pixels all held their opaque colour already
  /// The arc's radius times the cosine and the sine of each angle, as the flattener forms them.
  std::vector<double> radiusCos, radiusSin;
  size_t segments = 0;
  RingAxis x, y;
  /// The placements along y of the centres met, in slots by the centre's bits: a chart's rings
  /// lie at the few heights of its counts, whose placements are then worked out once.
  std::array<AxisPlacement, 16> yPlacements;
};

/// Where a placed ring's corners lie: the grid unit holding its centre (as a pixel and a phase
/// of 64 within it) and which corners have passed a grid line beyond their whole offsets.
struct RingPlacement {
  int32_t column = 0, row = 0;     ///< the pixel holding the centre
  int32_t phaseX = 0, phaseY = 0;  ///< the centre's grid unit within that pixel
  uint64_t maskX = 0, maskY = 0;
  /// How many thresholds the centre has passed: with the phase, an index that stands for the
  /// mask (0 ... thresholds.size()).
  uint32_t passedX = 0, passedY = 0;
};

/// Whether `path` is a ring: a move, one arc and a close.
bool isRingPath(const Path& path);

/// The outline of the ring path's shape, from the stroke of this ring (`sides`: its segments'
/// sides in pixels, as the stroker makes them, none of zero length left out). False when the
/// ring cannot serve others: more than kMaxRingSegments segments, a segment shorter than a
/// quarter pixel, a radius or width beyond 64 pixels, or a move or end point off the start.
/// `angles` are the arc's angles as flattening the ring left them.
bool makeRingOutline(const Path& ring, const PixelMapping& mapping, double widthPx,
                     const ArcAngles& angles, const std::vector<SegmentSides>& sides,
                     RingOutline& outline);

/// Places the ring path on the outline, whose shape it must have (under a mapping without
/// rotation). False when the ring is not one the outline serves exactly: its move or end
/// point off its start, a corner outside the image or less than a pixel from its side, or a
/// corner too near a grid line.
bool placeRing(RingOutline& outline, const Path& ring, int imageWidth, int imageHeight,
               RingPlacement& placed);

/// The pixels from the leftmost and topmost corner of the placed ring to the rightmost and
/// lowest: its coverage lies within them.
inline PixelBox ringPixels(const RingOutline& outline, const RingPlacement& placed) {
  // A corner lies at its whole offset from the centre's grid unit, or one unit beyond.
  const int32_t unitX = placed.column * 64 + placed.phaseX;
  const int32_t unitY = placed.row * 64 + placed.phaseY;
  return {(unitY + outline.y.leastWhole) >> 6, (unitY + outline.y.greatestWhole + 1) >> 6,
          (unitX + outline.x.leastWhole) >> 6, (unitX + outline.x.greatestWhole + 1) >> 6};
}

/// The placed ring's corners on the grid, segment by segment.
void ringCorners(const RingOutline& outline, const RingPlacement& placed,
                 std::vector<Sides<GridPoint>>& out);
