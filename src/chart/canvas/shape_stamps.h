#pragma once
// Coverage stamps of small shapes, kept for shapes that come again at another whole-pixel
// position: a chart draws the same ring on every point.
//
// Scan conversion works on differences of grid coordinates, and row and column lines lie on
// whole pixels, so a shape moved by whole pixels covers the moved pixels exactly as before, as
// long as no part of it is clipped by the image. A stamp is therefore keyed by an exact
// description of the shape on the 1/64 grid relative to an origin pixel of its own (its edges,
// or the corners they are made from), and only serves a shape with exactly that description:
// each shape still computes its own truncated corners.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "chart/canvas/colour.h"
#include "chart/canvas/image.h"
#include "chart/canvas/path_flattening.h"
#include "chart/canvas/rasteriser.h"
#include "chart/canvas/ring_outline.h"
#include "chart/canvas/stroker.h"

/// Keys longer than this many words are not stamped.
inline constexpr size_t kMaxStampKey = 1024;
/// Stamps kept at most (half the slots); later shapes are scan-converted as usual. A chart of
/// a million rings at random counts of five values meets some 15,000 ring placements.
inline constexpr size_t kMaxStamps = size_t{1} << 15;
/// A shape covering more pixels than this is not kept (a ring covers some 40), nor any shape
/// once the kept stamps hold this many pixels in all: the stamps stay within some 20 MiB.
inline constexpr size_t kMaxStampPixels = 1024;
inline constexpr size_t kMaxKeptPixels = size_t{1} << 21;

/// The first word of a key says what the rest describes, so that keys of different kinds never
/// meet.
enum class StampKind : int32_t { nonZeroEdges = 1, evenOddEdges, strokeCorners, placedRing };

/// A kept shape: its covered pixels as runs along a row, each the byte offset of its first
/// pixel in the image from the origin pixel's, its length, and the coverages widened to 16
/// bits, two a word; then its key's words. One small block, so that painting a stamp reads
/// little memory, in one run, from the block's start.
struct ShapeStamp {
  uint64_t hash = 0;
  uint32_t keySize = 0;
  std::vector<int32_t> words;

  size_t runWords() const { return words.size() - keySize; }
};

struct ShapeStamps {
  std::vector<ShapeStamp> stamps;
  /// Open addressing by hash, a power of two of slots, at most half of them used: 0 empty,
  /// else a stamp's index + 1 in the low 16 bits and the top 16 bits of its hash above them,
  /// so that a probe reads no stamp whose hash differs there.
  /// Made when the first shape is offered for keeping (2 * kMaxStamps slots).
  std::vector<uint32_t> slots;
  /// Hashes of keys drawn once and not kept, one a slot by hash: a shape is kept when it
  /// comes a second time, so a chart of few points, each ring at its own phase, keeps none.
  std::vector<uint64_t> seenOnce;  ///< made with the slots, as many
  size_t keptPixels = 0;           ///< pixels of all kept stamps
  size_t reused = 0;               ///< shapes drawn from a stamp
  // Scratch, kept between shapes.
  std::vector<int32_t> key;
  std::vector<CoveredPixel> covered;
};
static_assert(2 * kMaxStamps <= 65536, "a stamp's index + 1 fits in 16 bits of its slot");

/// The stamps of rings placed on one outline, found by the placement alone: for each placement
/// along y met (up to kMaxRingRowBytes in all), a table of the stamps by placement along x. A ring
/// then costs two table reads and its stamp's runs, no key.
struct PlacedRingStamps {
  /// A stamp's runs (ShapeStamp::words, which never move once kept), or none.
  struct Entry {
    const int32_t* runs = nullptr;
    uint32_t words = 0;
  };
  PlacedRingStamps() = default;
  PlacedRingStamps(PlacedRingStamps&&) = default;
  PlacedRingStamps& operator=(PlacedRingStamps&&) = default;
  /// A copy starts empty: the entries point into the stamps of the canvas copied from.
  PlacedRingStamps(const PlacedRingStamps&) {}
  PlacedRingStamps& operator=(const PlacedRingStamps&) { return *this = PlacedRingStamps{}; }

  RingShape shape;
  size_t placementsX = 0, placementsY = 0;  ///< 64 phases times (thresholds + 1)
  std::vector<int32_t> rowOf;               ///< placementsY entries: a row of `rows`, or -1
  std::vector<std::vector<Entry>> rows;     ///< placementsX entries each
};

/// The bytes that the rows of PlacedRingStamps may take in all (some 50 KiB a row for the
/// chart's ring): a chart of many rings is not worth more memory than the rest of the run.
inline constexpr size_t kMaxRingRowBytes = size_t{1} << 18;

/// The table entry of the placed ring's stamp, made for the outline when it is new; null when
/// the rows are all taken.
PlacedRingStamps::Entry* placedRingEntry(PlacedRingStamps& table, const RingOutline& outline,
                                         const RingPlacement& placed);

/// Where a key's stamp is, or would go.
struct StampLookup {
  uint64_t hash = 0;
  size_t slot = 0;
  const ShapeStamp* stamp = nullptr;  ///< the stamp of exactly this key, if kept
  bool keyable = false;               ///< the key is short enough to be kept
};

StampLookup findStamp(const ShapeStamps& stamps, std::span<const int32_t> key);

/// The key of a stroke from its segments' corners on the grid: for each subpath (`drawn`, ranges
/// of `corners`) its segment count and whether it is closed, then every corner relative to the
/// origin pixel's top left corner, x and y in 16 bits each. False, with no key, when a corner
/// lies too far from the origin for 16 bits.
bool strokeCornersKey(std::span<const Sides<GridPoint>> corners,
                      std::span<const FlatPath::Range> drawn, int32_t column0, int32_t row0,
                      std::vector<int32_t>& key);

/// The key of a ring placed on an outline of the shape: the shape's values and where the
/// placement puts the corners. A ring's coverage follows from these alone (ring_outline.h),
/// relative to the pixel holding its centre.
void placedRingKey(const RingShape& shape, const RingPlacement& placed, std::vector<int32_t>& key);

/// Composites the stamp with its origin at pixel (row0, column0).
void paintStamp(Image& image, const ShapeStamp& stamp, int row0, int column0, Colour colour);
/// The same from the stamp's runs alone.
void paintStampRuns(Image& image, const int32_t* runs, size_t words, int row0, int column0,
                    Colour colour);

/// Composites the shape whose edges addEdges() adds to the rasteriser (once for each band it
/// reaches, see compositeShape) and keeps its coverage as the stamp of the key looked up, when
/// the key came before, there is room and the shape can serve elsewhere.
/// Returns whether it was kept (as the last of `stamps.stamps`).
bool compositeAndKeep(Rasteriser& rasteriser, ShapeStamps& stamps, Image& image, FillRule rule,
                      Colour colour, const StampLookup& lookup, std::span<const int32_t> key,
                      int row0, int column0, const std::function<void()>& addEdges);
