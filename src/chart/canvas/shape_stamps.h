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
#include <span>
#include <vector>

#include "chart/canvas/colour.h"
#include "chart/canvas/image.h"
#include "chart/canvas/rasteriser.h"

/// Keys longer than this many words are not stamped.
inline constexpr size_t kMaxStampKey = 1024;
/// Stamps kept at most (half the slots); later shapes are scan-converted as usual.
inline constexpr size_t kMaxStamps = 4096;
/// A shape covering more pixels than this is not kept (a ring covers some 60), nor any shape
/// once the kept stamps hold this many pixels in all: the stamps stay within some 10 MiB.
inline constexpr size_t kMaxStampPixels = 1024;
inline constexpr size_t kMaxKeptPixels = size_t{1} << 20;

/// The first word of a key says what the rest describes, so that keys of different kinds never
/// meet.
enum class StampKind : int32_t { nonZeroEdges = 1, evenOddEdges, strokeCorners };

/// One pixel of a stamp: its byte offset in the image from the origin pixel's, and its
/// coverage widened to 16 bits.
struct StampPixel {
  int32_t offset = 0;
  uint32_t coverage16 = 0;
};

struct ShapeStamp {
  uint64_t hash = 0;
  std::vector<int32_t> key;
  std::vector<StampPixel> pixels;
};

struct ShapeStamps {
  std::vector<ShapeStamp> stamps;
  /// Open addressing by hash, a power of two of slots, at most half of them used: 0 empty,
  /// else a stamp's index + 1.
  std::vector<uint32_t> slots = std::vector<uint32_t>(2 * kMaxStamps);
  /// Hashes of keys drawn once and not kept, one a slot by hash: a shape is kept when it
  /// comes a second time, so a chart of few points, each ring at its own phase, keeps none.
  std::vector<uint64_t> seenOnce = std::vector<uint64_t>(2 * kMaxStamps);
  size_t keptPixels = 0;  ///< pixels of all kept stamps
  size_t reused = 0;      ///< shapes drawn from a stamp
  // Scratch, kept between shapes.
  std::vector<int32_t> key;
  std::vector<CoveredPixel> covered;
};

/// Where a key's stamp is, or would go.
struct StampLookup {
  uint64_t hash = 0;
  size_t slot = 0;
  const ShapeStamp* stamp = nullptr;  ///< the stamp of exactly this key, if kept
  bool keyable = false;               ///< the key is short enough to be kept
};

StampLookup findStamp(const ShapeStamps& stamps, std::span<const int32_t> key);

/// Composites the stamp with its origin at pixel (row0, column0).
void paintStamp(Image& image, const ShapeStamp& stamp, int row0, int column0, Colour colour);

/// Composites the shape accumulated in the rasteriser (clearing it) and keeps its coverage as
/// the stamp of the key looked up, when the key came before, there is room and the shape can
/// serve elsewhere.
void compositeAndKeep(Rasteriser& rasteriser, ShapeStamps& stamps, Image& image, FillRule rule,
                      Colour colour, const StampLookup& lookup, std::span<const int32_t> key,
                      int row0, int column0);

/// Fills the shape made of the grid edges, all of them inside the image (0 <= x < 64 * width,
/// likewise y), with the fill rule and composites the colour into the image by its coverage:
/// the same pixels as adding the edges to the rasteriser and compositing it, from a stamp
/// when one matches.
void fillGridShape(Rasteriser& rasteriser, ShapeStamps& stamps, Image& image,
                   std::span<const GridEdge> edges, FillRule rule, Colour colour);
