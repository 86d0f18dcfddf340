#include "chart/canvas/raster_canvas.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chart/canvas/canvas_pixels.h"
#include "chart/canvas/path_dashing.h"
#include "chart/canvas/path_flattening.h"
#include "chart/canvas/pixel_geometry.h"
#include "chart/canvas/rasteriser.h"
#include "chart/canvas/ring_outline.h"
#include "chart/canvas/shape_stamps.h"
#include "chart/canvas/stroker.h"
#include "chart/canvas/text_outline.h"

/// Kept from one stroke to the next, so that a stroke allocates nothing once they have grown:
/// the rasteriser's cells, the flattened path, the last arc's angles, a small stroke's segment
/// sides on the grid and the stamps of small shapes already drawn.
struct RasterCanvas::Scratch {
  CanvasPixels pixels;
  Rasteriser rasteriser;
  FlatPath flatPath;
  /// The dashes of the flattened path, when the stroke is dashed.
  FlatPath dashedPath;
  ArcAngles arcAngles;
  std::vector<FlatPath::Range> strokeRanges;
  std::vector<Sides<GridPoint>> gridSides;
  ShapeStamps stamps;
  /// The outline of the last ring shape stroked, placed at each ring of that shape.
  RingOutline ringOutline;
  std::vector<SegmentSides> ringSides;
  PlacedRingStamps ringStamps;
};

namespace {

using Scratch = RasterCanvas::Scratch;

/// A shape of more segments than this is drawn on the cells of the whole image (when it is no
/// larger than kWholeImageCells): in bands, each band would stroke it again. A line of a few
/// thousand points costs a millisecond a band; the cells of the whole image at 384 x 384 are
/// 2.3 MiB, which a chart of few points does without.
constexpr size_t kLongShapeSegments = 4096;

/// Strokes of at most this many segments, all inside the image, may be stamped.
constexpr size_t kMaxStampedSegments = 128;

/// Puts corners on the grid when they lie inside the image, where addEdge adds what the
/// truncated ends give without clipping (and where every corner is a finite number).
class ImageGrid {
 public:
  explicit ImageGrid(const Image& image)
      : width_(image.width),
        height_(image.height),
        gridWidth_(int64_t{64} * image.width),
        gridHeight_(int64_t{64} * image.height) {}

  bool place(const PixelPoint& p, GridPoint& g) const {
    if (!(p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_)) return false;
    const int64_t x = toGrid(p.x), y = toGrid(p.y);
    g = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
    return x < gridWidth_ && y < gridHeight_;
  }

  bool place(const SegmentSides& s, Sides<GridPoint>& g) const {
    return place(s.a, g.a) && place(s.b, g.b) && place(s.c, g.c) && place(s.d, g.d);
  }

 private:
  double width_, height_;
  int64_t gridWidth_, gridHeight_;
};

/// Strokes the flattened path if it is small and inside the image: its corners on the grid,
/// relative to the pixel of the first, describe its outline exactly and key its stamp. False,
/// having drawn nothing, for any other stroke.
bool strokeSmall(Scratch& scratch, double widthPx, Colour colour) {
  const FlatPath& flat = scratch.flatPath;
  CanvasPixels& pixels = scratch.pixels;
  const ImageGrid imageGrid(pixels.image());
  std::vector<Sides<GridPoint>>& grid = scratch.gridSides;
  std::vector<FlatPath::Range>& drawn = scratch.strokeRanges;  // of `grid`
  grid.clear();
  drawn.clear();
  for (const FlatPath::Range& s : flat.subpaths) {
    if (s.end - s.begin > kMaxStampedSegments) return false;
    const size_t before = grid.size();
    bool inside = true;
    const bool any = forEachSegmentSides(
        s.end - s.begin, s.closed, widthPx / 2,
        [&flat, &s](size_t i) { return flat.points[s.begin + i]; },
        [&](const SegmentSides& sides) {
          Sides<GridPoint> g;
          inside = inside && imageGrid.place(sides, g);
          grid.push_back(g);
        });
    if (!inside || grid.size() > kMaxStampedSegments) return false;
    if (any) drawn.push_back({before, grid.size(), s.closed});
  }
  if (drawn.empty()) return true;  // no subpath draws anything

  const int32_t column0 = grid[0].a.x >> 6, row0 = grid[0].a.y >> 6;
  std::vector<int32_t>& key = scratch.stamps.key;
  const bool keyed = strokeCornersKey(grid, drawn, column0, row0, key);
  const StampLookup lookup = keyed ? findStamp(scratch.stamps, key) : StampLookup{};
  if (lookup.stamp != nullptr) {
    pixels.composite(
        colour, [&](Image& image) { paintStamp(image, *lookup.stamp, row0, column0, colour); });
    ++scratch.stamps.reused;
    return true;
  }
  Rasteriser& rasteriser = scratch.rasteriser;
  const auto addEdges = [&rasteriser, &grid, &drawn] {
    for (const FlatPath::Range& r : drawn) {
      outlineEdges<GridPoint>(std::span(grid).subspan(r.begin, r.end - r.begin), r.closed,
                              [&rasteriser](const GridPoint& a, const GridPoint& b) {
                                addGridEdge(rasteriser, {a.x, a.y, b.x, b.y});
                              });
    }
  };
  pixels.composite(colour, [&](Image& image) {
    compositeAndKeep(rasteriser, scratch.stamps, image, FillRule::nonZero, colour, lookup, key,
                     row0, column0, addEdges);
  });
  return true;
}

/// Rings that fail to make an outline before the canvas stops trying for their shape.
constexpr int kMaxRingOutlineFailures = 4;

/// Strokes a ring placed on the outline of its shape (made from the first ring of the shape,
/// which the ordinary stroke then draws): its corners follow from its centre without flattening
/// or stroking it, and its key is a few words. False, having drawn nothing, for any other path
/// or a ring that the outline does not serve.
bool strokeRing(Scratch& scratch, const PixelMapping& mapping, const Path& path, double widthPx,
                Colour colour) {
  if (!isRingPath(path) || !isIdentity(mapping.rotation)) return false;
  CanvasPixels& pixels = scratch.pixels;
  const Image& image = pixels.image();
  const PathElement& arc = path.elements[1];
  const RingShape shape{arc.radius, arc.start, arc.sweep, widthPx, image.height};
  RingOutline& outline = scratch.ringOutline;
  if (!(outline.shape == shape)) {  // NaN shapes never match
    outline = RingOutline{};
    outline.shape = shape;
  }
  if (!outline.valid) {
    if (outline.failures >= kMaxRingOutlineFailures) return false;
    flattenPath(path, mapping, scratch.flatPath, scratch.arcAngles);
    const FlatPath& flat = scratch.flatPath;
    std::vector<SegmentSides>& sides = scratch.ringSides;
    sides.clear();
    if (flat.subpaths.size() == 1) {
      const FlatPath::Range& s = flat.subpaths[0];
      forEachSegmentSides(
          s.end - s.begin, s.closed, widthPx / 2,
          [&flat, &s](size_t i) { return flat.points[s.begin + i]; },
          [&sides](const SegmentSides& segment) { sides.push_back(segment); });
    }
    if (flat.subpaths.size() != 1 ||
        !makeRingOutline(path, mapping, widthPx, scratch.arcAngles, sides, outline)) {
      ++outline.failures;
    }
    return false;  // this ring is stroked as any path
  }
  RingPlacement placed;
  if (!placeRing(outline, path, image.width, image.height, placed)) return false;
  ++outline.placed;
  // Rings drawn over a band that the line already fills (a noisy rate's middle heights):
  // blending the opaque colour onto pixels that hold it changes none, and the stamp need not
  // be read.
  if (pixels.holdsColour(ringPixels(outline, placed), colour)) {
    ++outline.unchanged;
    return true;
  }
  ShapeStamps& stamps = scratch.stamps;
  const PlacedRingSlot slot = placedRingSlot(scratch.ringStamps, outline, placed);
  if (slot.entry != nullptr && slot.entry->words != 0) {
    pixels.composite(colour, [&](Image& target) {
      paintStampRuns(target, slot.row->runs.data() + slot.entry->offset, slot.entry->words,
                     placed.row, placed.column, colour);
    });
    ++stamps.reused;
    return true;
  }
  ringCorners(outline, placed, scratch.gridSides);
  Rasteriser& rasteriser = scratch.rasteriser;
  const std::vector<Sides<GridPoint>>& corners = scratch.gridSides;
  const auto addEdges = [&rasteriser, &corners] {
    outlineEdges<GridPoint>(corners, true, [&rasteriser](const GridPoint& a, const GridPoint& b) {
      addGridEdge(rasteriser, {a.x, a.y, b.x, b.y});
    });
  };
  if (slot.entry != nullptr) {
    // Kept the first time: the rings of a shape come again at the placements of few rows.
    bool kept = false;
    pixels.composite(colour, [&](Image& target) {
      kept =
          compositeCovered(rasteriser, target, FillRule::nonZero, colour, stamps.covered, addEdges);
    });
    if (kept) {
      keepPlacedRing(scratch.ringStamps, slot, stamps.covered, placed.row, placed.column,
                     image.width);
    }
    return true;
  }
  // A placement along y beyond the table's rows: the stamps by key.
  std::vector<int32_t>& key = stamps.key;
  placedRingKey(shape, placed, key);
  const StampLookup lookup = findStamp(stamps, key);
  if (lookup.stamp != nullptr) {
    pixels.composite(colour, [&](Image& target) {
      paintStamp(target, *lookup.stamp, placed.row, placed.column, colour);
    });
    ++stamps.reused;
    return true;
  }
  pixels.composite(colour, [&](Image& target) {
    compositeAndKeep(rasteriser, stamps, target, FillRule::nonZero, colour, lookup, key, placed.row,
                     placed.column, addEdges);
  });
  return true;
}

/// Cuts the flattened path into the dashes of the state's pattern, in its place. False, leaving
/// it whole, when the pattern draws none.
bool dashFlatPath(Scratch& scratch, const DrawingState& state) {
  if (!drawsDashes(state.dashPattern)) return false;
  std::vector<double> lengths;
  for (const double length : state.dashPattern) lengths.push_back(toPixels(length));
  if (!dashPath(scratch.flatPath, lengths, toPixels(state.dashOffset), scratch.dashedPath))
    return false;
  std::swap(scratch.flatPath, scratch.dashedPath);
  return true;
}

/// Strokes the flattened path whatever its size: its outline's edges go to the rasteriser as
/// they are made.
void strokeFlatPath(Scratch& scratch, double widthPx, Colour colour) {
  const FlatPath& flat = scratch.flatPath;
  Rasteriser& rasteriser = scratch.rasteriser;
  if (flat.points.size() > kLongShapeSegments) holdWholeImage(rasteriser);
  scratch.pixels.composite(colour, [&](Image& image) {
    compositeShape(rasteriser, image, FillRule::nonZero, colour, [&] {
      for (const FlatPath::Range& s : flat.subpaths) {
        streamOutlineEdges(
            s.end - s.begin, s.closed, widthPx,
            [&flat, &s](size_t i) { return flat.points[s.begin + i]; },
            [&rasteriser](const PixelPoint& a, const PixelPoint& b) { addEdge(rasteriser, a, b); });
      }
    });
  });
}

}  // namespace

RasterCanvas::RasterCanvas(const CanvasSize& size)
    : Canvas(size), scratch_(std::make_unique<Scratch>()) {
  Image image;
  image.width = size.widthPx;
  image.height = size.heightPx;
  image.pixels.assign(
      static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * kImageBytesPerPixel,
      255);
  // In bands from the start: a chart of few points never needs the cells of the whole image.
  scratch_->rasteriser = makeRasteriser(image.width, image.height, 0);
  scratch_->pixels = CanvasPixels(std::move(image));
}

RasterCanvas::RasterCanvas(const RasterCanvas& other)
    : Canvas(other), scratch_(std::make_unique<Scratch>(*other.scratch_)) {}

RasterCanvas& RasterCanvas::operator=(const RasterCanvas& other) {
  if (this != &other) *this = RasterCanvas(other);
  return *this;
}

RasterCanvas::RasterCanvas(RasterCanvas&&) noexcept = default;
RasterCanvas& RasterCanvas::operator=(RasterCanvas&&) noexcept = default;
RasterCanvas::~RasterCanvas() = default;

Result<RasterCanvas> createRasterCanvas(double width, double height) {
  Result<CanvasSize> size = canvasSize(width, height);
  if (!size) return size.error();
  return RasterCanvas(*size);
}

const Image& RasterCanvas::image() const { return scratch_->pixels.image(); }

Image RasterCanvas::takeImage() { return scratch_->pixels.release(); }

void RasterCanvas::setImage(Image image) { scratch_->pixels.replace(std::move(image)); }

RasterCanvas::Statistics RasterCanvas::statistics() const {
  const Scratch& s = *scratch_;
  return {s.stamps.reused, s.ringOutline.placed, s.ringOutline.unchanged};
}

// The polygons of all subpaths are filled together with the non-zero rule: only their edges
// matter, and they go to the rasteriser as the stroker makes them (or come from a stamp).
void RasterCanvas::strokePath(const Path& path) {
  Scratch& scratch = *scratch_;
  const double widthPx = toPixels(state.lineWidth);
  const Colour colour = currentColour(*this);
  const PixelMapping mapping = pixelMapping(*this);
  const bool dashed = drawsDashes(state.dashPattern);
  if (!dashed && strokeRing(scratch, mapping, path, widthPx, colour)) return;
  flattenPath(path, mapping, scratch.flatPath, scratch.arcAngles);
  if (dashed) dashFlatPath(scratch, state);
  if (strokeSmall(scratch, widthPx, colour)) return;
  strokeFlatPath(scratch, widthPx, colour);
}

void RasterCanvas::strokePoints(size_t count, const PointAt& pointAt) {
  const PixelMapping mapping = pixelMapping(*this);
  const Colour colour = currentColour(*this);
  Rasteriser& rasteriser = scratch_->rasteriser;
  if (drawsDashes(state.dashPattern)) {
    // Dashes are cut from the whole line: its points are mapped into the flattened path.
    FlatPath& flat = scratch_->flatPath;
    flat.points.clear();
    flat.subpaths.clear();
    for (size_t i = 0; i < count; ++i) {
      const PathPoint p = pointAt(i);
      flat.points.push_back(mapPoint(mapping, p.x, p.y));
    }
    flat.subpaths.push_back({0, count, false});
    dashFlatPath(*scratch_, state);
    strokeFlatPath(*scratch_, toPixels(state.lineWidth), colour);
    return;
  }
  if (count > kLongShapeSegments) holdWholeImage(rasteriser);
  scratch_->pixels.composite(colour, [&](Image& image) {
    compositeShape(rasteriser, image, FillRule::nonZero, colour, [&] {
      streamOutlineEdges(
          count, false, toPixels(state.lineWidth),
          [&](size_t i) {
            const PathPoint p = pointAt(i);
            return mapPoint(mapping, p.x, p.y);
          },
          [&rasteriser](const PixelPoint& a, const PixelPoint& b) { addEdge(rasteriser, a, b); });
    });
  });
}

void RasterCanvas::fillPath(const Path& path) {
  const std::vector<Subpath> subpaths = flattenPath(path, pixelMapping(*this));
  const Colour colour = currentColour(*this);
  Rasteriser& rasteriser = scratch_->rasteriser;
  size_t segments = 0;
  for (const Subpath& s : subpaths) segments += s.points.size();
  if (segments > kLongShapeSegments) holdWholeImage(rasteriser);
  scratch_->pixels.composite(colour, [&](Image& image) {
    compositeShape(rasteriser, image, FillRule::evenOdd, colour, [&] {
      for (const Subpath& s : subpaths) addContour(rasteriser, s.points, s.closed);
    });
  });
}

std::optional<Error> RasterCanvas::fillText(const FontFace& face, double x, double y,
                                            std::string_view text) {
  const PixelMapping mapping = pixelMapping(*this);
  const Rotation& r = mapping.rotation;
  const PixelPoint origin = mapPoint(mapping, x, y);
  TextOutline outline = textOutline(*face.font, face.size, text);
  const Colour colour = currentColour(*this);
  Rasteriser& rasteriser = scratch_->rasteriser;
  for (Polygon& contour : outline.contours) {
    for (PixelPoint& p : contour) p = placeTextPoint(origin, r, p);
  }
  scratch_->pixels.composite(colour, [&](Image& image) {
    compositeShape(rasteriser, image, FillRule::evenOdd, colour, [&] {
      for (const Polygon& contour : outline.contours) addContour(rasteriser, contour, true);
    });
  });
  return std::move(outline.glyphFailure);
}
