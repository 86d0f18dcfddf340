#pragma once
// The six faces of the chart's texts, all of the font "Times-Roman".

#include "chart/fonts/font_face.h"
#include "error.h"

struct ChartFaces {
  FontFace title, xLabel, xTicks, yLabel, yTicks, legend;
};

/// Opens the faces in the order title, X label, X ticks, Y label, Y ticks, legend, and gives up
/// at the first failure; only the first reads the font file.
Result<ChartFaces> openChartFaces();
