/*
 * Walks each subpath by length and copies the stretches under drawn pattern entries to the output
 * as open subpaths. dashPath first refuses unusable patterns and excessive piece counts, then
 * takes the starting phase from startPhase and carries it from segment to segment, so a dash can
 * bend around corners. startDash opens a range and extendDash lengthens the last one, so a dash
 * must have begun before it is extended.
 */
#include "chart/canvas/path_dashing.h"

#include <cmath>
#include <cstddef>

namespace {

/// More dashes than any chart draws, and few enough to cut quickly.
constexpr double kMostDashes = 1e6;

/// Where the walk stands in the pattern: which length, how much of it is left, and whether it
/// is drawn.
struct DashPhase {
  size_t index = 0;
  double left = 0;
  bool on = true;
};

/// The pattern's lengths as one period: twice over for an odd count.
double lengthAt(std::span<const double> lengths, size_t index) {
  return lengths[index % lengths.size()];
}

// Doubling an odd count lets the parity of the index decide what is drawn: {3} gives index 0 drawn
// and index 1 skipped.
size_t periodCount(std::span<const double> lengths) {
  return lengths.size() % 2 == 0 ? lengths.size() : 2 * lengths.size();
}

// Brings the offset into one period, then uses up whole entries. For {2, 2} and -1, 3 remains: the
// first entry takes 2, leaving 1 of the gap.
DashPhase startPhase(std::span<const double> lengths, double offset) {
  double period = 0;
  for (size_t i = 0; i < periodCount(lengths); ++i) period += lengthAt(lengths, i);
  double into = std::fmod(offset, period);
  if (into < 0) into += period;
  DashPhase phase{0, lengthAt(lengths, 0), true};
  while (into > 0 && into >= phase.left) {
    into -= phase.left;
    phase.index = (phase.index + 1) % periodCount(lengths);
    phase.left = lengthAt(lengths, phase.index);
    phase.on = phase.index % 2 == 0;
  }
  phase.left -= into;
  return phase;
}

void startDash(FlatPath& out, const PixelPoint& p) {
  out.subpaths.push_back({out.points.size(), out.points.size(), false});
  out.points.push_back(p);
  out.subpaths.back().end = out.points.size();
}

void extendDash(FlatPath& out, const PixelPoint& p) {
  out.points.push_back(p);
  out.subpaths.back().end = out.points.size();
}

}  // namespace

// An empty list gives false as well, which keeps lengthAt from taking a remainder by zero.
bool drawsDashes(std::span<const double> lengths) {
  bool anyPositive = false;
  for (const double length : lengths) {
    if (!(length >= 0) || !std::isfinite(length)) return false;
    anyPositive = anyPositive || length > 0;
  }
  return anyPositive;
}

bool dashPath(const FlatPath& path, std::span<const double> lengths, double offset, FlatPath& out) {
  if (!drawsDashes(lengths) || !std::isfinite(offset)) return false;
  double period = 0, total = 0;
  for (size_t i = 0; i < periodCount(lengths); ++i) period += lengthAt(lengths, i);
  for (const FlatPath::Range& s : path.subpaths) {
    const size_t count = s.end - s.begin;
    for (size_t i = 0; i + 1 < count + (s.closed ? 1 : 0); ++i) {
      const PixelPoint& a = path.points[s.begin + i];
      const PixelPoint& b = path.points[s.begin + (i + 1) % count];
      total += std::hypot(b.x - a.x, b.y - a.y);
    }
  }
  // Gaps count too: 10 pixels under {2, 2} make 10 / 4 * 2 = 5 pieces. The negated comparison also
  // refuses NaN.
  if (!(total / period * static_cast<double>(periodCount(lengths)) <= kMostDashes)) return false;

  // `out` must not be `path` itself, whose points are still to be read.
  out.points.clear();
  out.subpaths.clear();
  for (const FlatPath::Range& s : path.subpaths) {
    const size_t count = s.end - s.begin;
    if (count == 0) continue;
    DashPhase phase = startPhase(lengths, offset);
    if (phase.on) startDash(out, path.points[s.begin]);
    for (size_t i = 0; i + 1 < count + (s.closed ? 1 : 0); ++i) {
      const PixelPoint& a = path.points[s.begin + i];
      const PixelPoint& b = path.points[s.begin + (i + 1) % count];
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      double at = 0;  // along the segment
      // Strictly greater, so a gap ending exactly at the path's end starts no dash there, and a
      // segment of zero length never reaches the division.
      while (length - at > phase.left) {
        at += phase.left;
        const PixelPoint cut{a.x + (b.x - a.x) * (at / length), a.y + (b.y - a.y) * (at / length)};
        if (phase.on) {
          extendDash(out, cut);
        } else {
          startDash(out, cut);
        }
        phase.index = (phase.index + 1) % periodCount(lengths);
        phase.left = lengthAt(lengths, phase.index);
        phase.on = phase.index % 2 == 0;
      }
      phase.left -= length - at;
      if (phase.on) extendDash(out, b);
    }
  }
  return true;
}
