#include "chart/canvas/canvas.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chart/canvas/path_flattening.h"
#include "chart/canvas/stroker.h"
#include "chart/canvas/text_outline.h"
#include "chart/fonts/font_search.h"

namespace {

Colour currentColour(const Canvas& canvas) { return canvas.state.colour.value_or(kBlack); }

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
bool strokeSmall(Canvas& canvas, double widthPx, Colour colour) {
  const FlatPath& flat = canvas.flatPath;
  const ImageGrid imageGrid(canvas.image);
  std::vector<Sides<GridPoint>>& grid = canvas.gridSides;
  std::vector<FlatPath::Range>& drawn = canvas.strokeRanges;  // of `grid`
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
  std::vector<int32_t>& key = canvas.stamps.key;
  const bool keyed = strokeCornersKey(grid, drawn, column0, row0, key);
  const StampLookup lookup = keyed ? findStamp(canvas.stamps, key) : StampLookup{};
  if (lookup.stamp != nullptr) {
    paintStamp(canvas.image, *lookup.stamp, row0, column0, colour);
    ++canvas.stamps.reused;
    return true;
  }
  Rasteriser& rasteriser = canvas.rasteriser;
  compositeAndKeep(rasteriser, canvas.stamps, canvas.image, FillRule::nonZero, colour, lookup, key,
                   row0, column0, [&rasteriser, &grid, &drawn] {
                     for (const FlatPath::Range& r : drawn) {
                       outlineEdges<GridPoint>(
                           std::span(grid).subspan(r.begin, r.end - r.begin), r.closed,
                           [&rasteriser](const GridPoint& a, const GridPoint& b) {
                             addGridEdge(rasteriser, {a.x, a.y, b.x, b.y});
                           });
                     }
                   });
  return true;
}

bool isIdentity(const Rotation& r) { return r.xx == 1 && r.xy == 0 && r.yx == 0 && r.yy == 1; }

/// Rings that fail to make an outline before the canvas stops trying for their shape.
constexpr int kMaxRingOutlineFailures = 4;

/// Strokes a ring placed on the outline of its shape (made from the first ring of the shape,
/// which the ordinary stroke then draws): its corners follow from its centre without flattening
/// or stroking it, and its key is a few words. False, having drawn nothing, for any other path
/// or a ring that the outline does not serve.
bool strokeRing(Canvas& canvas, const Path& path, double widthPx, Colour colour) {
  const PixelMapping mapping = pixelMapping(canvas);
  if (!isRingPath(path) || !isIdentity(mapping.rotation)) return false;
  const PathElement& arc = path.elements[1];
  const RingShape shape{arc.radius, arc.start, arc.sweep, widthPx, canvas.image.height};
  RingOutline& outline = canvas.ringOutline;
  if (!(outline.shape == shape)) {  // NaN shapes never match
    outline = RingOutline{};
    outline.shape = shape;
  }
  if (!outline.valid) {
    if (outline.failures >= kMaxRingOutlineFailures) return false;
    flattenPath(path, mapping, canvas.flatPath, canvas.arcAngles);
    const FlatPath& flat = canvas.flatPath;
    std::vector<SegmentSides>& sides = canvas.ringSides;
    sides.clear();
    if (flat.subpaths.size() == 1) {
      const FlatPath::Range& s = flat.subpaths[0];
      forEachSegmentSides(
          s.end - s.begin, s.closed, widthPx / 2,
          [&flat, &s](size_t i) { return flat.points[s.begin + i]; },
          [&sides](const SegmentSides& segment) { sides.push_back(segment); });
    }
    if (flat.subpaths.size() != 1 ||
        !makeRingOutline(path, mapping, widthPx, canvas.arcAngles, sides, outline)) {
      ++outline.failures;
    }
    return false;  // this ring is stroked as any path
  }
  RingPlacement placed;
  if (!placeRing(outline, path, canvas.image.width, canvas.image.height, placed)) return false;
  ++outline.placed;
  // Rings drawn over a band that the line already fills (a noisy rate's middle heights):
  // blending the opaque colour onto pixels that hold it changes none, and the stamp need not
  // be read.
  if (holdsColour(canvas.image, canvas.heldBoxes, ringPixels(outline, placed), colour)) {
    ++outline.unchanged;
    return true;
  }
  ShapeStamps& stamps = canvas.stamps;
  const PlacedRingSlot slot = placedRingSlot(canvas.ringStamps, outline, placed);
  if (slot.entry != nullptr) loadAhead(slot);
  if (slot.entry != nullptr && slot.entry->words != 0) {
    paintStampRuns(canvas.image, slot.row->runs.data() + slot.entry->offset, slot.entry->words,
                   placed.row, placed.column, colour);
    ++stamps.reused;
    return true;
  }
  ringCorners(outline, placed, canvas.gridSides);
  Rasteriser& rasteriser = canvas.rasteriser;
  const std::vector<Sides<GridPoint>>& corners = canvas.gridSides;
  const auto addEdges = [&rasteriser, &corners] {
    outlineEdges<GridPoint>(corners, true, [&rasteriser](const GridPoint& a, const GridPoint& b) {
      addGridEdge(rasteriser, {a.x, a.y, b.x, b.y});
    });
  };
  if (slot.entry != nullptr) {
    // Kept the first time: the rings of a shape come again at the placements of few rows.
    if (compositeCovered(rasteriser, canvas.image, FillRule::nonZero, colour, stamps.covered,
                         addEdges)) {
      keepPlacedRing(canvas.ringStamps, slot, stamps.covered, placed.row, placed.column,
                     canvas.image.width);
    }
    return true;
  }
  // A placement along y beyond the table's rows: the stamps by key.
  std::vector<int32_t>& key = stamps.key;
  placedRingKey(shape, placed, key);
  const StampLookup lookup = findStamp(stamps, key);
  if (lookup.stamp != nullptr) {
    paintStamp(canvas.image, *lookup.stamp, placed.row, placed.column, colour);
    ++stamps.reused;
    return true;
  }
  compositeAndKeep(rasteriser, stamps, canvas.image, FillRule::nonZero, colour, lookup, key,
                   placed.row, placed.column, addEdges);
  return true;
}

}  // namespace

std::string glyphFailureLine(std::time_t when, std::string_view text) {
  std::tm local{};
  std::string stamp = "0000/00/00 00:00:00 ";
  // The buffer's contents are undefined when strftime fails: the zeros stay then.
  if (char formatted[32];
      localtime_r(&when, &local) != nullptr &&
      std::strftime(formatted, sizeof formatted, "%Y/%m/%d %H:%M:%S ", &local) != 0) {
    stamp = formatted;
  }
  return stamp + std::string(text) + "\n";
}

PixelPoint placeTextPoint(PixelPoint origin, const Rotation& r, PixelPoint p) {
  return {origin.x + (p.x * r.xx + p.y * r.xy), origin.y - (p.x * r.yx + p.y * r.yy)};
}

PixelMapping pixelMapping(const Canvas& canvas) {
  return {canvas.state.rotation, canvas.image.height};
}

Result<Canvas> createCanvas(double width, double height) {
  if (!(width > 0 && height > 0)) return Error{"w and h must both be > 0."};
  const double widthPx = std::trunc(0.5 + width / 72 * 96);
  const double heightPx = std::trunc(0.5 + height / 72 * 96);
  if (!(widthPx <= kMaxCanvasPixels && heightPx <= kMaxCanvasPixels)) {
    return Error{"canvas size out of range"};
  }
  Canvas canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.image.width = static_cast<int>(widthPx);
  canvas.image.height = static_cast<int>(heightPx);
  canvas.image.pixels.assign(static_cast<size_t>(canvas.image.width) *
                                 static_cast<size_t>(canvas.image.height) * kImageBytesPerPixel,
                             255);
  canvas.rasteriser = makeRasteriser(canvas.image.width, canvas.image.height);
  return canvas;
}

void setLineWidth(Canvas& canvas, double width) { canvas.state.lineWidth = width; }

// Kept as state only: the chart draws solid lines, and no stroke applies a pattern.
void setDashPattern(Canvas& canvas, std::vector<double> lengths, double offset) {
  canvas.state.dashPattern = std::move(lengths);
  canvas.state.dashOffset = offset;
}

void setColour(Canvas& canvas, std::optional<Colour> colour) { canvas.state.colour = colour; }

void push(Canvas& canvas) { canvas.savedStates.push_back(canvas.state); }

void pop(Canvas& canvas) {
  if (canvas.savedStates.empty()) return;
  canvas.state = std::move(canvas.savedStates.back());
  canvas.savedStates.pop_back();
}

void rotate(Canvas& canvas, double angle) {
  canvas.state.rotation = composeRotation(canvas.state.rotation, angle);
}

// The polygons of all subpaths are filled together with the non-zero rule: only their edges
// matter, and they go to the rasteriser as the stroker makes them (or come from a stamp).
void stroke(Canvas& canvas, const Path& path) {
  if (!(canvas.state.lineWidth > 0)) return;
  const double widthPx = toPixels(canvas.state.lineWidth);
  const Colour colour = currentColour(canvas);
  noteDrawing(canvas.heldBoxes, colour);
  if (strokeRing(canvas, path, widthPx, colour)) return;
  flattenPath(path, pixelMapping(canvas), canvas.flatPath, canvas.arcAngles);
  if (strokeSmall(canvas, widthPx, colour)) return;
  const FlatPath& flat = canvas.flatPath;
  Rasteriser& rasteriser = canvas.rasteriser;
  compositeShape(rasteriser, canvas.image, FillRule::nonZero, colour, [&] {
    for (const FlatPath::Range& s : flat.subpaths) {
      streamOutlineEdges(
          s.end - s.begin, s.closed, widthPx,
          [&flat, &s](size_t i) { return flat.points[s.begin + i]; },
          [&rasteriser](const PixelPoint& a, const PixelPoint& b) { addEdge(rasteriser, a, b); });
    }
  });
}

void strokePolyline(Canvas& canvas, size_t count, const std::function<PathPoint(size_t)>& pointAt) {
  if (!(canvas.state.lineWidth > 0)) return;
  const PixelMapping mapping = pixelMapping(canvas);
  Rasteriser& rasteriser = canvas.rasteriser;
  noteDrawing(canvas.heldBoxes, currentColour(canvas));
  compositeShape(rasteriser, canvas.image, FillRule::nonZero, currentColour(canvas), [&] {
    streamOutlineEdges(
        count, false, toPixels(canvas.state.lineWidth),
        [&](size_t i) {
          const PathPoint p = pointAt(i);
          return mapPoint(mapping, p.x, p.y);
        },
        [&rasteriser](const PixelPoint& a, const PixelPoint& b) { addEdge(rasteriser, a, b); });
  });
}

void fill(Canvas& canvas, const Path& path) {
  const std::vector<Subpath> subpaths = flattenPath(path, pixelMapping(canvas));
  noteDrawing(canvas.heldBoxes, currentColour(canvas));
  compositeShape(canvas.rasteriser, canvas.image, FillRule::evenOdd, currentColour(canvas), [&] {
    for (const Subpath& s : subpaths) addContour(canvas.rasteriser, s.points, s.closed);
  });
}

Status drawText(Canvas& canvas, const FontFace& face, double x, double y, std::string_view text) {
  if (fontNameRow(face.name) == nullptr) {
    return Error{"Font name " + face.name + " is unknown"};
  }
  if (!face.font) return Error{"Font name " + face.name + " has no loaded font"};
  const PixelMapping mapping = pixelMapping(canvas);
  const Rotation& r = mapping.rotation;
  const PixelPoint origin = mapPoint(mapping, x, y);
  TextOutline outline = textOutline(*face.font, face.size, text);
  noteDrawing(canvas.heldBoxes, currentColour(canvas));
  for (Polygon& contour : outline.contours) {
    for (PixelPoint& p : contour) p = placeTextPoint(origin, r, p);
  }
  compositeShape(canvas.rasteriser, canvas.image, FillRule::evenOdd, currentColour(canvas), [&] {
    for (const Polygon& contour : outline.contours) addContour(canvas.rasteriser, contour, true);
  });
  if (outline.glyphFailure && canvas.glyphFailureLog) {
    canvas.glyphFailureLog(glyphFailureLine(std::time(nullptr), outline.glyphFailure->text));
  }
  return success();
}
