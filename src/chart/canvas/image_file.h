#pragma once
// Saving a drawing as an image file.

#include <functional>
#include <string>

#include "chart/canvas/canvas.h"
#include "error.h"

/// Creates or truncates the file, makes a canvas of the size in points, lets `draw` paint on
/// it and writes the canvas as PNG. The file is opened before drawing and closed on every way
/// out; the first failure met is the result ("open ppm.png: ...", "write ppm.png: ...",
/// "short write", "close ppm.png: ...", or the drawing's own failure).
/// `glyphFailureLog` becomes the canvas's sink for the dated glyph-failure lines.
Status saveImage(const std::string& fileName, double width, double height,
                 const std::function<Status(Canvas&)>& draw, LineSink glyphFailureLog = {});
