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

#include <array>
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

/// A kept shape: its covered pixels as runs along a row, each one word of the offset of its
/// first pixel in the image from the origin pixel's (in pixels) and its length, then the
/// coverages widened to 16 bits, two a word; then its key's words. One small block, so that
/// painting a stamp reads little memory, in one run, from the block's start.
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
  /// Made when the first shape is offered for keeping (kFirstSlots), twice as many whenever
  /// they would be more than half used, up to `maxSlots`: a chart of few shapes keeps few.
  std::vector<uint32_t> slots;
  size_t maxSlots = 2 * kMaxStamps;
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

/// The slots first made (6 KiB with the hashes seen once).
inline constexpr size_t kFirstSlots = 512;

/// The stamps of rings placed on one outline, found by the placement alone: for each placement
/// along y met (up to kMaxRingRowBytes of entries in all), a table of the stamps by placement
/// along x. A ring then costs two table reads and its stamp's runs, no key.
///
/// A chart draws its rings from left to right, so a row's stamps are met in the order of their
/// placements along x, over again for each pixel of the way: each row keeps its stamps' runs in
/// one block, laid out in that order, which the rings then read as one stream.
struct PlacedRingStamps {
  /// Where a stamp's runs (as ShapeStamp::words without the key) lie in its row's `runs`; no
  /// stamp when `words` is 0.
  struct Entry {
    uint32_t offset = 0;
    uint32_t words = 0;
  };
  struct Row {
    std::vector<Entry> entries;  ///< placementsX
    std::vector<int32_t> runs;
    size_t stamps = 0;     ///< entries with a stamp
    size_t laidOutAt = 0;  ///< stamps when the runs were last put in the order of the entries
  };
  RingShape shape;
  size_t placementsX = 0, placementsY = 0;  ///< 64 phases times (thresholds + 1)
  std::vector<int32_t> rowOf;               ///< placementsY entries: a row of `rows`, or -1
  std::vector<Row> rows;
  size_t keptWords = 0;  ///< the runs of all rows
};

/// The bytes that the entries of PlacedRingStamps may take in all (some 25 KiB a row for the
/// chart's ring): a chart of many rings is not worth more memory than the rest of the run.
inline constexpr size_t kMaxRingRowBytes = size_t{1} << 18;
/// The words of runs that the rows may keep in all (4 MiB): the chart's ring at five heights
/// keeps some 540,000 (15,500 stamps of 140 bytes), at one height 115,000.
inline constexpr size_t kMaxRingStampWords = size_t{1} << 20;

/// A placed ring's row and entry in the table; none when its row is new and the rows are all
/// taken.
struct PlacedRingSlot {
  PlacedRingStamps::Row* row = nullptr;
  PlacedRingStamps::Entry* entry = nullptr;
};

/// The slot of the placed ring, the table made anew for the outline when its shape is new.
PlacedRingSlot placedRingSlot(PlacedRingStamps& table, const RingOutline& outline,
                              const RingPlacement& placed);

/// Keeps the covered pixels of the ring placed at `slot` (whose stamp is not kept yet), with its
/// origin at pixel (row0, column0), as that slot's stamp, unless it covers more than
/// kMaxStampPixels or the rows' runs would outgrow kMaxRingStampWords.
void keepPlacedRing(PlacedRingStamps& table, const PlacedRingSlot& slot,
                    std::span<const CoveredPixel> covered, int row0, int column0, int imageWidth);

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
/// reaches, see compositeShape) and leaves its covered pixels in `covered`; false when cover ran
/// on past the end of a row (see sweepShape), where the coverage would not serve elsewhere.
bool compositeCovered(Rasteriser& rasteriser, Image& image, FillRule rule, Colour colour,
                      std::vector<CoveredPixel>& covered, const std::function<void()>& addEdges);

/// Composites the shape as compositeCovered does and keeps its coverage as the stamp of the key
/// looked up, when the key came before, there is room and the shape can serve elsewhere. Returns
/// whether it was kept (as the last of `stamps.stamps`).
bool compositeAndKeep(Rasteriser& rasteriser, ShapeStamps& stamps, Image& image, FillRule rule,
                      Colour colour, const StampLookup& lookup, std::span<const int32_t> key,
                      int row0, int column0, const std::function<void()>& addEdges);
