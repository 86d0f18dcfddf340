#pragma once
// Scan conversion with exact-area anti-aliasing, and source-over compositing of the coverage
// into an opaque RGB image.

#include <climits>
#include <cstdint>
#include <span>
#include <vector>

#include "chart/canvas/colour.h"
#include "chart/canvas/image.h"
#include "chart/canvas/pixel_geometry.h"

enum class FillRule { nonZero, evenOdd };

/// What the edges of one shape have added to a pixel. Unsigned so that sums wrap instead of
/// overflowing; read back as two's complement (exact below 2^63, far beyond any real input).
struct RasterCell {
  uint64_t cover = 0;
  uint64_t area = 0;
};

/// The columns of one row that edges have touched since the last sweep.
struct RowSpan {
  int64_t first = INT64_MAX;
  int64_t last = -1;
};

/// The accumulation buffer of one image size, kept between shapes: only the cells a shape
/// touched are swept and cleared, so a small shape costs little however large the image.
///
/// The cells hold a band of `bandRows` rows: the whole image up to kWholeImageCells pixels,
/// else as many rows as kBandCells cells, so that a large image costs little more memory than
/// its pixels. A shape is scan-converted band
/// by band (see compositeShape with its edges): its edges are added again for each band it
/// reaches, and each band takes the rows of each edge that lie in it, exactly as the whole
/// image would. The first band is placed about the first edge added, so a shape no taller
/// than a band is done in one.
///
/// An edge that runs straight down the grid through many whole rows adds the same to one cell
/// of each: it is added once to `columnSteps` where it starts and taken off where it ends, and
/// the sweep carries each column's sum down the rows. A long thin segment then costs its two
/// end rows, not all of them.
struct Rasteriser {
  int64_t width = 0, height = 0;
  int64_t bandRows = 0;                            ///< rows the cells hold
  int64_t bandFirst = 0, bandEnd = 0;              ///< the image rows of the band being built
  bool bandPlaced = false;                         ///< whether the shape's first band is placed
  int64_t shapeFirst = INT64_MAX, shapeLast = -1;  ///< the image rows the shape's edges reach
  int64_t doneFirst = 0, doneEnd = 0;              ///< the image rows of the shape already swept
  int64_t rowCells = 0;                            ///< cells a row of the band takes, width or more
  std::vector<RasterCell> cells;                   ///< rowCells * bandRows, all zero between shapes
  std::vector<RowSpan> spans;                      ///< one per band row
  int64_t firstRow = INT64_MAX, lastRow = -1;      ///< image rows touched
  /// What each column's cells gain from a row of the band on, while a shape has vertical
  /// runs: as a list of steps while they are few, then as (bandRows + 1) * rowCells cells; both
  /// empty otherwise.
  struct ColumnStep {
    int64_t row = 0, column = 0;  ///< an image row
    RasterCell gain;
  };
  std::vector<ColumnStep> fewSteps;
  std::vector<RasterCell> columnSteps;
  std::vector<RasterCell> columnSums;                  ///< width, the sweep's carried sums
  int64_t stepFirstRow = INT64_MAX, stepLastRow = -1;  ///< rows holding steps (the last takes off)
  RowSpan stepColumns;                                 ///< columns holding steps
  /// The ends of long vertical edges inside an image held whole, added up by their grid point
  /// until the sweep: the steep sides of a line through many points end at the few heights of
  /// its counts, mostly where other ends lie. An end adds the same to the steps and the cells
  /// for every edge that ends there, times its weight (+1 where an edge runs down from it, -1
  /// where one arrives from above; up the other way round).
  struct VerticalEnd {
    uint64_t point = UINT64_MAX;  ///< x above y on the grid, both unsigned; all ones: free
    int64_t weight = 0;
  };
  std::vector<VerticalEnd> endSlots;   ///< by a hash of the point; made with the first end
  std::vector<uint16_t> usedEndSlots;  ///< the slots holding an end
};

/// Images of up to this many pixels are scan-converted whole (2.25 MiB of cells): the default
/// 384 x 384 chart takes no second pass over any shape.
inline constexpr size_t kWholeImageCells = size_t{384} * 384;
/// Cells a band of a larger image holds (512 KiB of them): 8 rows of a 4096-pixel-wide image.
/// Below 16 rows a band keeps no column steps either.
inline constexpr size_t kBandCells = size_t{1} << 15;

/// A rasteriser for an image of the size: whole when it has at most `wholeImageCells` pixels,
/// else in bands of as many rows as fit `bandCells` cells (at least one).
Rasteriser makeRasteriser(int64_t width, int64_t height, size_t wholeImageCells = kWholeImageCells,
                          size_t bandCells = kBandCells);

/// Between shapes: the cells from now on hold the whole image when it has at most
/// `wholeImageCells` pixels (a shape of many edges then takes one pass, not one a band).
void holdWholeImage(Rasteriser& rasteriser, size_t wholeImageCells = kWholeImageCells);

/// After a band is swept: places the next band the shape reaches and returns true, or, when
/// the shape is done, makes ready for the next shape and returns false.
bool nextBand(Rasteriser& rasteriser);

/// Adds the straight edge from a to b to the shape being built. An edge with a non-finite end
/// adds nothing (drop its whole contour instead: see addContour).
void addEdge(Rasteriser& rasteriser, PixelPoint a, PixelPoint b);

/// Adds the edges between consecutive points, and the closing edge back to the first point
/// when `closed`. A contour with a non-finite coordinate adds nothing: its shape is undefined.
void addContour(Rasteriser& rasteriser, std::span<const PixelPoint> points, bool closed);

/// An edge on the 1/64-pixel grid (the truncated ends of an edge in pixels).
struct GridEdge {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const GridEdge&, const GridEdge&) = default;
};

/// The grid point that a pixel coordinate is truncated to at scan conversion (toward zero).
/// For coordinates within 2^50 pixels of the origin; scan conversion clips to far less first.
inline int64_t toGrid(double v) { return static_cast<int64_t>(v * 64); }

/// Adds an edge whose ends lie on the grid inside the image (0 <= x < 64 * width, likewise
/// y): exactly what addEdge adds for an edge whose ends truncate to these.
void addGridEdge(Rasteriser& rasteriser, const GridEdge& edge);

/// One pixel of a swept shape and its coverage in 12-bit steps (never 0).
struct CoveredPixel {
  int64_t row = 0, column = 0;
  uint32_t coverage12 = 0;
};

/// Sweeps the band of the accumulated shape like compositeShape, but appends the covered
/// pixels to `out` instead of compositing them, and clears the accumulation. False when cover
/// ran on past the last touched cell of a row (a shape open to the right), whose coverage then
/// depends on where the image ends.
bool sweepShape(Rasteriser& rasteriser, FillRule rule, std::vector<CoveredPixel>& out);

/// Turns the band of the accumulated shape into coverage with the fill rule, composites the
/// colour into the image (same size as the rasteriser) by it and clears the accumulation.
/// The whole shape when the band is the whole image; else see below.
void compositeShape(Rasteriser& rasteriser, Image& image, FillRule rule, Colour colour);

/// Scan-converts and composites the shape whose edges addEdges() adds, calling it once for
/// each band the shape reaches (once when the rasteriser holds the whole image).
template <class AddEdges>
void compositeShape(Rasteriser& rasteriser, Image& image, FillRule rule, Colour colour,
                    AddEdges&& addEdges) {
  do {
    addEdges();
    compositeShape(rasteriser, image, rule, colour);
  } while (nextBand(rasteriser));
}

/// Pixel coverage as the compositing sees it: 12-bit steps (4096 = whole pixel) widened to
/// 16 bits (65535 = whole).
uint32_t widenCoverage(uint32_t coverage12);

/// Source-over of a premultiplied colour onto an opaque RGB pixel by 16-bit coverage.
void blendPixel(uint8_t* pixel, Colour colour, uint32_t coverage16);
