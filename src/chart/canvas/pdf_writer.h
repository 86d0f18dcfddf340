#pragma once
// The chart as a one-page PDF 1.4 document, the page the canvas's size in points.

#include <memory>

#include "chart/canvas/byte_sink.h"
#include "chart/canvas/canvas.h"
#include "chart/canvas/vector_writer.h"

/// A writer of the document to the sink: the page's content compressed as it is drawn, the
/// rings' forms, the page and the cross-reference table at the end.
std::unique_ptr<VectorWriter> pdfWriter(const CanvasSize& size, ByteSink sink);
