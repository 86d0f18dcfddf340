#include "chart/canvas/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <string>
#include <utility>

#include "chart/canvas/path_flattening.h"
#include "chart/canvas/stroker.h"
#include "chart/canvas/text_outline.h"

namespace {

constexpr std::array<std::string_view, 12> kFontNames = {
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic"};

Colour currentColour(const Canvas& canvas) { return canvas.state.colour.value_or(kBlack); }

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

void stroke(Canvas& canvas, const Path& path) {
  if (!(canvas.state.lineWidth > 0)) return;
  const std::vector<Subpath> subpaths = flattenPath(path, pixelMapping(canvas));
  const std::vector<Polygon> polygons = strokePolygons(subpaths, toPixels(canvas.state.lineWidth));
  fillPolygons(canvas.rasteriser, canvas.image, polygons, FillRule::nonZero, currentColour(canvas));
}

void fill(Canvas& canvas, const Path& path) {
  for (const Subpath& s : flattenPath(path, pixelMapping(canvas))) {
    addContour(canvas.rasteriser, s.points, s.closed);
  }
  compositeShape(canvas.rasteriser, canvas.image, FillRule::evenOdd, currentColour(canvas));
}

Status drawText(Canvas& canvas, const FontFace& face, double x, double y, std::string_view text) {
  if (std::find(kFontNames.begin(), kFontNames.end(), face.name) == kFontNames.end()) {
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
