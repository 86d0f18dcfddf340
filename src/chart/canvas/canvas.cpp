#include "chart/canvas/canvas.h"

#include <cmath>
#include <ctime>
#include <string>
#include <utility>

#include "chart/canvas/path_flattening.h"
#include "chart/canvas/stroker.h"
#include "chart/canvas/text_outline.h"
#include "chart/fonts/font_search.h"

namespace {

Colour currentColour(const Canvas& canvas) { return canvas.state.colour.value_or(kBlack); }

/// Edges buffered on the grid beyond this many go straight to the rasteriser.
constexpr size_t kMaxBufferedEdges = 1024;

/// The edges of one stroke: kept on the grid while the shape stays small and inside the image,
/// where it may be stamped, and added to the rasteriser directly otherwise.
class StrokeEdges {
 public:
  explicit StrokeEdges(Canvas& canvas)
      : canvas_(canvas),
        width_(canvas.image.width),
        height_(canvas.image.height),
        gridWidth_(int64_t{64} * canvas.image.width),
        gridHeight_(int64_t{64} * canvas.image.height) {
    canvas.shapeEdges.clear();
  }

  void add(const PixelPoint& a, const PixelPoint& b) {
    if (!direct_) {
      GridEdge e;
      if (canvas_.shapeEdges.size() < kMaxBufferedEdges && onGrid(a, e.x0, e.y0) &&
          onGrid(b, e.x1, e.y1)) {
        canvas_.shapeEdges.push_back(e);
        return;
      }
      for (const GridEdge& buffered : canvas_.shapeEdges) addGridEdge(canvas_.rasteriser, buffered);
      canvas_.shapeEdges.clear();
      direct_ = true;
    }
    addEdge(canvas_.rasteriser, a, b);
  }

  void fill(Colour colour) {
    if (direct_) return compositeShape(canvas_.rasteriser, canvas_.image, FillRule::nonZero, colour);
    if (canvas_.shapeEdges.empty()) return;
    fillGridShape(canvas_.rasteriser, canvas_.stamps, canvas_.image, canvas_.shapeEdges,
                  FillRule::nonZero, colour);
  }

 private:
  // The point's place on the grid when that lies inside the image, where addEdge adds what the
  // truncated ends give without clipping.
  bool onGrid(const PixelPoint& p, int32_t& x, int32_t& y) const {
    if (!(p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_)) return false;
    const int64_t gx = toGrid(p.x), gy = toGrid(p.y);
    x = static_cast<int32_t>(gx);
    y = static_cast<int32_t>(gy);
    return gx < gridWidth_ && gy < gridHeight_;
  }

  Canvas& canvas_;
  const double width_, height_;
  const int64_t gridWidth_, gridHeight_;
  bool direct_ = false;
};

}  // namespace

std::string glyphFailureLine(std::time_t when, std::string_view text) {
  std::tm local{};
  char stamp[32] = "0000/00/00 00:00:00 ";
  if (localtime_r(&when, &local) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  }
  return std::string(stamp) + std::string(text) + "\n";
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
  canvas.image.pixels.assign(static_cast<size_t>(canvas.image.width) * canvas.image.height * 4,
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
// matter, and they go to the rasteriser as the stroker makes them.
void stroke(Canvas& canvas, const Path& path) {
  if (!(canvas.state.lineWidth > 0)) return;
  flattenPath(path, pixelMapping(canvas), canvas.flatPath, canvas.arcAngles);
  const FlatPath& flat = canvas.flatPath;
  StrokeEdges edges(canvas);
  for (const FlatPath::Range& s : flat.subpaths) {
    strokeOutlineEdges(
        s.end - s.begin, s.closed, toPixels(canvas.state.lineWidth),
        [&flat, &s](size_t i) { return flat.points[s.begin + i]; },
        [&edges](const PixelPoint& a, const PixelPoint& b) { edges.add(a, b); },
        canvas.strokeSides);
  }
  edges.fill(currentColour(canvas));
}

void strokePolyline(Canvas& canvas, size_t count,
                    const std::function<PathPoint(size_t)>& pointAt) {
  if (!(canvas.state.lineWidth > 0)) return;
  const PixelMapping mapping = pixelMapping(canvas);
  StrokeEdges edges(canvas);
  strokeOutlineEdges(
      count, false, toPixels(canvas.state.lineWidth),
      [&](size_t i) {
        const PathPoint p = pointAt(i);
        return mapPoint(mapping, p.x, p.y);
      },
      [&edges](const PixelPoint& a, const PixelPoint& b) { edges.add(a, b); },
      canvas.strokeSides);
  edges.fill(currentColour(canvas));
}

void fill(Canvas& canvas, const Path& path) {
  for (const Subpath& s : flattenPath(path, pixelMapping(canvas))) {
    addContour(canvas.rasteriser, s.points, s.closed);
  }
  compositeShape(canvas.rasteriser, canvas.image, FillRule::evenOdd, currentColour(canvas));
}

Status drawText(Canvas& canvas, const FontFace& face, double x, double y, std::string_view text) {
  if (fontNameRow(face.name) == nullptr) {
    return Error{"Font name " + face.name + " is unknown"};
  }
  if (!face.font) return Error{"Font name " + face.name + " has no loaded font"};
  const PixelMapping mapping = pixelMapping(canvas);
  const Rotation& r = mapping.rotation;
  const PixelPoint origin = mapPoint(mapping, x, y);
  const TextOutline outline = textOutline(*face.font, face.size, text);
  for (const Polygon& contour : outline.contours) {
    Polygon placed;
    placed.reserve(contour.size());
    for (const PixelPoint& p : contour) placed.push_back(placeTextPoint(origin, r, p));
    addContour(canvas.rasteriser, placed, true);
  }
  compositeShape(canvas.rasteriser, canvas.image, FillRule::evenOdd, currentColour(canvas));
  if (outline.glyphFailure && canvas.glyphFailureLog) {
    canvas.glyphFailureLog(glyphFailureLine(std::time(nullptr), outline.glyphFailure->text));
  }
  return success();
}
