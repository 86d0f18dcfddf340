#pragma once
// Coverage stamps of small shapes, kept for shapes that come again at another whole-pixel
// position: a chart draws the same ring on every point.
//
// Scan conversion works on differences of grid coordinates, and row and column lines lie on
// whole pixels, so a shape moved by whole pixels covers the moved pixels exactly as before, as
// long as no part of it is clipped by the image. A stamp is therefore keyed by the shape's
// own edges on the 1/64 grid relative to the pixel at its top left, and only serves a shape
// with exactly those edges: each shape still computes its own truncated corners.

#include <cstdint>
#include <span>
#include <vector>

#include "chart/canvas/colour.h"
#include "chart/canvas/image.h"
#include "chart/canvas/rasteriser.h"

/// A shape that keeps at most this many edges after horizontal ones are dropped can be stamped.
inline constexpr size_t kMaxStampEdges = 256;

struct ShapeStamp {
  uint64_t hash = 0;  ///< of the rule and the edges
  FillRule rule = FillRule::nonZero;
  std::vector<GridEdge> edges;        ///< relative to the origin pixel's top left corner
  std::vector<CoveredPixel> covered;  ///< rows and columns relative to the origin pixel
};

/// Stamps kept at most (half the slots); later shapes are scan-converted as usual.
inline constexpr size_t kMaxStamps = 4096;

struct ShapeStamps {
  std::vector<ShapeStamp> stamps;
  /// Open addressing by hash, a power of two of slots, at most half of them used: 0 empty,
  /// else a stamp's index + 1.
  std::vector<uint32_t> slots = std::vector<uint32_t>(2 * kMaxStamps);
  size_t reused = 0;  ///< shapes drawn from a stamp
  // Scratch, kept between shapes.
  std::vector<GridEdge> relative;
  std::vector<CoveredPixel> covered;
};

/// Fills the shape made of the grid edges, all of them inside the image (0 <= x < 64 * width,
/// likewise y), with the fill rule and composites the colour into the image by its coverage:
/// the same pixels as adding the edges to the rasteriser and compositing it, from a stamp
/// when one matches.
void fillGridShape(Rasteriser& rasteriser, ShapeStamps& stamps, Image& image,
                   std::span<const GridEdge> edges, FillRule rule, Colour colour);
