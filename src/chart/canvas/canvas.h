#pragma once
// The drawing surface: points on a 96-dpi RGB image, origin bottom left, y up. Every stroke,
// fill and text is rasterised and composited at once.

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/canvas/colour.h"
#include "chart/canvas/image.h"
#include "chart/canvas/path.h"
#include "chart/canvas/path_flattening.h"
#include "chart/canvas/pixel_geometry.h"
#include "chart/canvas/pixel_mapping.h"
#include "chart/canvas/rasteriser.h"
#include "chart/canvas/ring_outline.h"
#include "chart/canvas/shape_stamps.h"
#include "chart/canvas/stroker.h"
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

struct Canvas {
  double width = 0, height = 0;  ///< points
  Image image;
  DrawingState state;
  std::vector<DrawingState> savedStates;
  /// Receives the dated line for a glyph that cannot be loaded (standard error in the run).
  LineSink glyphFailureLog;
  /// Scratch for scan conversion, kept so that each shape costs only the cells it touches.
  Rasteriser rasteriser;
  /// Kept from one stroke to the next, so that a stroke allocates nothing once they have
  /// grown: the flattened path, the last arc's angles, a small stroke's segment sides on the
  /// grid and the stamps of small shapes already drawn.
  FlatPath flatPath;
  ArcAngles arcAngles;
  std::vector<FlatPath::Range> strokeRanges;
  std::vector<Sides<GridPoint>> gridSides;
  ShapeStamps stamps;
  /// The outline of the last ring shape stroked, placed at each ring of that shape.
  RingOutline ringOutline;
  std::vector<SegmentSides> ringSides;
  PlacedRingStamps ringStamps;
  /// Boxes of the image seen to hold the colour of the rings drawn there: every drawing
  /// function below notes its colour here before it draws, and nothing else writes the image.
  HeldBoxes heldBoxes;
};

/// The canvas's mapping of points to pixels under its current rotation.
PixelMapping pixelMapping(const Canvas& canvas);

/// A white canvas of the size in points; "w and h must both be > 0." otherwise, and an error
/// for a size beyond kMaxCanvasPixels pixels a side.
Result<Canvas> createCanvas(double width, double height);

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
void strokePolyline(Canvas& canvas, size_t count, const std::function<PathPoint(size_t)>& pointAt);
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
