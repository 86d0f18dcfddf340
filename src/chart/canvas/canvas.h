#pragma once
// The drawing surface the chart draws on, in points: origin bottom left, y up. Every stroke,
// fill and text is drawn the moment it is asked for. The raster canvas makes pixels of it, the
// vector ones SVG or PDF; the drawing code never asks which one it has.

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/canvas/colour.h"
#include "chart/canvas/path.h"
#include "chart/canvas/pixel_mapping.h"
#include "chart/fonts/font_face.h"
#include "error.h"
#include "line_sink.h"

inline constexpr int kMaxCanvasPixels = 16384;

struct DrawingState {
  Rotation rotation;
  double lineWidth = 1;  ///< points
  std::vector<double> dashPattern;
  double dashOffset = 0;
  std::optional<Colour> colour;  ///< none: black
};

/// A canvas's size in points, and in pixels at 96 dpi: every kind of canvas has the same
/// pixel geometry.
struct CanvasSize {
  double width = 0, height = 0;  ///< points
  int widthPx = 0, heightPx = 0;
};

/// The size of a canvas of `width` by `height` points; "w and h must both be > 0." otherwise,
/// and an error for a size beyond kMaxCanvasPixels pixels a side.
Result<CanvasSize> canvasSize(double width, double height);

/// The point at an index of a polyline, asked for once each, in order.
using PointAt = std::function<PathPoint(size_t)>;

/// The drawing state and the operations on it are common to every kind of canvas; each kind
/// draws strokes, fills and texts its own way. The chart calls the free functions below.
class Canvas {
 public:
  explicit Canvas(const CanvasSize& size) : size_(size) {}
  virtual ~Canvas() = default;

  const CanvasSize& size() const { return size_; }

  DrawingState state;
  std::vector<DrawingState> savedStates;
  /// Receives the dated line for a glyph that cannot be loaded (standard error in the run).
  LineSink glyphFailureLog;

  /// The outline of the path in the current state, whose line width is above 0.
  virtual void strokePath(const Path& path) = 0;
  /// The open path of a move to pointAt(0) and a line to each further point, stroked as
  /// strokePath() strokes it, without that path being built.
  virtual void strokePoints(size_t count, const PointAt& pointAt) = 0;
  /// The inside of the path, even-odd rule.
  virtual void fillPath(const Path& path) = 0;
  /// One line of text from the baseline's start at (x, y), in a face whose font is loaded.
  /// A glyph that cannot be loaded ends the text there; its failure is the result.
  virtual std::optional<Error> fillText(const FontFace& face, double x, double y,
                                        std::string_view text) = 0;

 protected:
  Canvas(const Canvas&) = default;
  Canvas(Canvas&&) = default;
  Canvas& operator=(const Canvas&) = default;
  Canvas& operator=(Canvas&&) = default;

 private:
  CanvasSize size_;
};

/// The canvas's mapping of points to pixels under its current rotation.
PixelMapping pixelMapping(const Canvas& canvas);

/// The colour of later strokes, fills and texts: black when none is set.
Colour currentColour(const Canvas& canvas);

void setLineWidth(Canvas& canvas, double width);
void setDashPattern(Canvas& canvas, std::vector<double> lengths, double offset);
void setColour(Canvas& canvas, std::optional<Colour> colour);
void push(Canvas& canvas);
/// Restores the state of the matching push; popping more often than pushing is a caller error
/// and changes nothing.
void pop(Canvas& canvas);
void rotate(Canvas& canvas, double angle);

/// Strokes the path's outline (flat ends, bevelled joins, non-zero rule); nothing when the
/// line width is 0 or less.
void stroke(Canvas& canvas, const Path& path);
/// Strokes the open path through the points pointAt(0) ... pointAt(count - 1) exactly as
/// stroke() strokes the path of a move to the first and a line to each further one, without
/// building that path.
void strokePolyline(Canvas& canvas, size_t count, const PointAt& pointAt);
/// Fills the path with the even-odd rule.
void fill(Canvas& canvas, const Path& path);

/// A text-space point p (pixels, x along the baseline, y toward the ascent) placed at the
/// text's origin in image pixels under the rotation: x runs along the turned +x axis, y up
/// the page along the turned +y axis.
PixelPoint placeTextPoint(PixelPoint origin, const Rotation& rotation, PixelPoint p);

/// The line logged for a glyph failure: "YYYY/MM/DD HH:MM:SS " in local time, the text, "\n".
std::string glyphFailureLine(std::time_t when, std::string_view text);

/// Draws one line of text with its baseline starting at (x, y); "Font name %s is unknown" for
/// a face outside the canvas's twelve font names. A glyph that cannot be loaded ends the text
/// there (the glyphs before it are drawn) and writes a dated line to `glyphFailureLog`; the
/// call still succeeds.
Status drawText(Canvas& canvas, const FontFace& face, double x, double y, std::string_view text);
