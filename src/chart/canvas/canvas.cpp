/*
 * Keeps the drawing state common to the canvas kinds and passes the drawing itself to the canvas's
 * virtual methods. The setters, rotate(), push() and pop() only change state, which later strokes,
 * fills and texts use. stroke() and strokePolyline() filter out unusable line widths first, and
 * drawText() checks the face before any glyph is drawn.
 */
#include "chart/canvas/canvas.h"

#include <cmath>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "chart/fonts/font_search.h"

Result<CanvasSize> canvasSize(double width, double height) {
  // Written as a negated test so that NaN, which fails every comparison, is refused too.
  if (!(width > 0 && height > 0)) return Error{"w and h must both be > 0."};
  // Rounds to the nearest pixel: 10 points are 13.33 pixels, and trunc(13.83) gives 13.
  const double widthPx = std::trunc(0.5 + width / 72 * 96);
  const double heightPx = std::trunc(0.5 + height / 72 * 96);
  // Must come before the casts, since converting a double outside int's range is undefined
  // behaviour; infinity is stopped here as well.
  if (!(widthPx <= kMaxCanvasPixels && heightPx <= kMaxCanvasPixels)) {
    return Error{"canvas size out of range"};
  }
  return CanvasSize{width, height, static_cast<int>(widthPx), static_cast<int>(heightPx)};
}

PixelMapping pixelMapping(const Canvas& canvas) {
  return {canvas.state.rotation, canvas.size().heightPx};
}

Colour currentColour(const Canvas& canvas) { return canvas.state.colour.value_or(kBlack); }

void setLineWidth(Canvas& canvas, double width) { canvas.state.lineWidth = width; }

void setDashPattern(Canvas& canvas, std::vector<double> lengths, double offset) {
  canvas.state.dashPattern = std::move(lengths);
  canvas.state.dashOffset = offset;
}

void setColour(Canvas& canvas, std::optional<Colour> colour) { canvas.state.colour = colour; }

// Saves a copy, so the current state stays in force until something changes it.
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
  // A NaN width also fails this test and draws nothing.
  if (canvas.state.lineWidth > 0) canvas.strokePath(path);
}

void strokePolyline(Canvas& canvas, size_t count, const PointAt& pointAt) {
  if (canvas.state.lineWidth > 0) canvas.strokePoints(count, pointAt);
}

void fill(Canvas& canvas, const Path& path) { canvas.fillPath(path); }

// Image rows grow downwards, so the turned y is subtracted. After a quarter turn, (10, 0) at
// origin (100, 200) lands at (100, 190).
PixelPoint placeTextPoint(PixelPoint origin, const Rotation& r, PixelPoint p) {
  return {origin.x + (p.x * r.xx + p.y * r.xy), origin.y - (p.x * r.yx + p.y * r.yy)};
}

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

Status drawText(Canvas& canvas, const FontFace& face, double x, double y, std::string_view text) {
  // The name is checked before the font, so an unknown name is the error reported even when no
  // font is loaded.
  if (fontNameRow(face.name) == nullptr) {
    return Error{"Font name " + face.name + " is unknown"};
  }
  if (!face.font) return Error{"Font name " + face.name + " has no loaded font"};
  const std::optional<Error> glyphFailure = canvas.fillText(face, x, y, text);
  // A glyph failure goes to the log if one is set and is otherwise dropped; it is not returned to
  // the caller.
  if (glyphFailure && canvas.glyphFailureLog) {
    canvas.glyphFailureLog(glyphFailureLine(std::time(nullptr), glyphFailure->text));
  }
  return success();
}
