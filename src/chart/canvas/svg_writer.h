#pragma once
// The chart as a standalone SVG 1.1 document of the canvas's size in pixels.

#include <memory>

#include "chart/canvas/byte_sink.h"
#include "chart/canvas/canvas.h"
#include "chart/canvas/vector_writer.h"

/// A writer of the document to the sink: the header at once, the drawing as it comes, the
/// definitions of the glyphs and rings used at the end.
std::unique_ptr<VectorWriter> svgWriter(const CanvasSize& size, ByteSink sink);
