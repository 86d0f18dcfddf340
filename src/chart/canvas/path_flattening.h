#pragma once
// A path's elements as straight segments in pixel coordinates.

#include <cstddef>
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

/// The subpaths of a path in one buffer, kept and reused from one stroke to the next.
struct FlatPath {
  struct Range {
    size_t begin = 0, end = 0;  ///< the subpath's points in `points`
    bool closed = false;
  };
  std::vector<PixelPoint> points;
  std::vector<Range> subpaths;
};

/// The cosines and sines of the last flattened arc's angles, for the next arc of the same
/// radius, start and sweep: every ring of a chart is the same circle at another place.
struct ArcAngles {
  double radius = 0, start = 0, sweep = 0;
  bool valid = false;
  std::vector<double> cosines, sines;  ///< at the start, each step, and the end
};

/// Arcs never become more than this many segments (a guard against absurd radii or sweeps).
inline constexpr int kMaxArcSegments = 1 << 16;

/// The path's subpaths, arcs flattened, every point mapped to pixels, into `out` (replacing
/// what it held). `angles` carries the trigonometry of arcs from one call to the next.
void flattenPath(const Path& path, const PixelMapping& mapping, FlatPath& out, ArcAngles& angles);

/// The same, as a list of subpaths.
std::vector<Subpath> flattenPath(const Path& path, const PixelMapping& mapping);
