#pragma once
// Painting the chart onto a canvas, and saving it as an image file.

#include <string>
#include <string_view>

#include "chart/canvas/canvas.h"
#include "chart/chart.h"
#include "chart/rect.h"
#include "error.h"
#include "line_sink.h"

/// Draws one line of text in the face and colour, placed by an anchor and two factors: the
/// baseline starts at (x + h * width, y + v * A - A + size), A the face's ascent. h = 0 starts
/// the text at x, -0.5 centres it on x, -1 ends it at x; v = 0 puts the baseline at
/// y + size - A, and each step of v by -1 lowers it by A.
Status placeText(Canvas& canvas, const FontFace& face, Colour colour, std::string_view text,
                 double x, double y, double h, double v);

/// Paints background, title, X axis, Y axis, the series and the legend onto the area, in that
/// order, with the axis ranges adjusted as the layout gives them.
Status drawChart(const Chart& chart, Canvas& canvas, const Rect& area);

/// Creates or truncates the file, draws the chart on a canvas of the size in points and writes
/// the canvas into the file as PNG; the first failure met is the result, and the file is closed
/// on every way out. A glyph that cannot be loaded stops only its text; the dated line about it
/// goes to `glyphFailureLog`.
Status saveChart(const Chart& chart, double width, double height, const std::string& fileName,
                 LineSink glyphFailureLog = {});
