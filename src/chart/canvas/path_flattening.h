#pragma once
// A path's elements as straight segments in pixel coordinates.

#include <vector>

#include "chart/canvas/path.h"
#include "chart/canvas/pixel_geometry.h"
#include "chart/canvas/pixel_mapping.h"

/// The mapped points of one subpath; a closed one ends with the segment back to its first
/// point (not repeated in `points`).
struct Subpath {
  std::vector<PixelPoint> points;
  bool closed = false;
};

/// Arcs never become more than this many segments (a guard against absurd radii or sweeps).
inline constexpr int kMaxArcSegments = 1 << 16;

/// The path's subpaths, arcs flattened, every point mapped to pixels.
std::vector<Subpath> flattenPath(const Path& path, const PixelMapping& mapping);
