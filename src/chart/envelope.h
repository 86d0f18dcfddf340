#pragma once
// A dense series drawn per pixel column: where more windows than pixel columns fall into the
// data area, each column shows the band from the smallest to the largest count of its windows,
// and a line runs through the columns' means.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "chart/canvas/canvas.h"
#include "chart/canvas/colour.h"
#include "chart/rect.h"
#include "chart/series_painter.h"
#include "series_point.h"

/// The counts of the windows whose X falls into one pixel column.
struct ColumnSpread {
  double smallest = 0, largest = 0, sum = 0;
  size_t windows = 0;
};

/// The spread of every pixel column the data area reaches, the first of them at `firstColumn`
/// (pixels from the image's left edge).
struct Envelope {
  long firstColumn = 0;
  std::vector<ColumnSpread> columns;
};

/// The points whose X falls into the data area, gathered per pixel column (a point's column is
/// the pixel its mapped X lies in); nothing when they are no more than the columns. Memory of
/// one spread per column.
std::optional<Envelope> envelopeOf(std::span<const SeriesPoint> points, const DataMapping& mapping);

/// Each column's band, from its smallest to its largest count, in `band`, clipped to the data
/// area; then the line through the columns' means at their middles in `line`, 1 point wide,
/// broken where a mean has no place (0 on a logarithmic axis).
void paintEnvelope(Canvas& canvas, const DataMapping& mapping, const Envelope& envelope,
                   Colour band, Colour line);

/// The legend's sample: a band across the thumbnail's middle third and the line through it.
void paintEnvelopeSample(Canvas& canvas, const Rect& thumbnail, Colour band, Colour line);
