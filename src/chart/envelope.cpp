// Implementation notes: a pixel column c spans the canvas points from c * 0.75 to (c + 1) *
// 0.75, which map back to exactly c and c + 1 pixels, so a band fills whole columns and only
// its ends are anti-aliased. Points are gathered in one pass over them, into one spread per
// column; nothing else grows with the points.

#include "chart/envelope.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "chart/canvas/pixel_mapping.h"
#include "chart/polyline_clip.h"

namespace {

/// The canvas x of a pixel column's left edge: 72 points are 96 pixels.
double columnEdge(long column) { return static_cast<double>(column) * 0.75; }

long columnOf(double x) { return static_cast<long>(std::floor(toPixels(x))); }

/// A canvas y held to the data area: a count without a place (0 on a logarithmic axis) lies
/// below it.
double heldY(const Rect& area, double y) {
  if (std::isnan(y) || y < area.bottom) return area.bottom;
  return std::min(y, area.top);
}

}  // namespace

std::optional<Envelope> envelopeOf(std::span<const SeriesPoint> points,
                                   const DataMapping& mapping) {
  const Rect& area = mapping.area;
  if (!(area.right > area.left)) return std::nullopt;
  Envelope envelope;
  envelope.firstColumn = columnOf(area.left);
  // The last column that the area reaches into: a point on its right edge counts there.
  const long lastColumn =
      std::max(envelope.firstColumn, static_cast<long>(std::ceil(toPixels(area.right))) - 1);
  envelope.columns.resize(static_cast<size_t>(lastColumn - envelope.firstColumn + 1));
  size_t within = 0;
  for (const SeriesPoint& p : points) {
    const double x = mapX(mapping, p.x);
    if (!withinExtent(x, area.left, area.right)) continue;
    const long column = std::clamp(columnOf(x), envelope.firstColumn, lastColumn);
    ColumnSpread& spread = envelope.columns[static_cast<size_t>(column - envelope.firstColumn)];
    if (spread.windows == 0) {
      spread.smallest = spread.largest = p.y;
    } else {
      spread.smallest = std::min(spread.smallest, p.y);
      spread.largest = std::max(spread.largest, p.y);
    }
    spread.sum += p.y;
    ++spread.windows;
    ++within;
  }
  if (within <= envelope.columns.size()) return std::nullopt;
  return envelope;
}

void paintEnvelope(Canvas& canvas, const DataMapping& mapping, const Envelope& envelope,
                   Colour band, Colour line) {
  const Rect& area = mapping.area;
  Path bands;
  Polyline means;
  for (size_t i = 0; i < envelope.columns.size(); ++i) {
    const ColumnSpread& spread = envelope.columns[i];
    if (spread.windows == 0) continue;
    const long column = envelope.firstColumn + static_cast<long>(i);
    const double left = columnEdge(column), right = columnEdge(column + 1);
    const double low = heldY(area, mapY(mapping, spread.smallest));
    const double high = heldY(area, mapY(mapping, spread.largest));
    if (high > low) {
      bands.moveTo(left, low);
      bands.lineTo(right, low);
      bands.lineTo(right, high);
      bands.lineTo(left, high);
      bands.close();
    }
    means.push_back(
        {(left + right) / 2, mapY(mapping, spread.sum / static_cast<double>(spread.windows))});
  }
  const std::vector<Polyline> pieces = clipPolyline(means, area);
  if (!bands.elements.empty()) {
    setColour(canvas, band);
    fill(canvas, bands);
  }
  setColour(canvas, line);
  setLineWidth(canvas, 1);
  setDashPattern(canvas, {}, 0);
  for (const Polyline& piece : pieces) {
    strokePolyline(canvas, piece.size(), [&piece](size_t i) -> PathPoint {
      return {piece[i].x, piece[i].y};
    });
  }
}

void paintEnvelopeSample(Canvas& canvas, const Rect& thumbnail, Colour band, Colour line) {
  const double third = (thumbnail.top - thumbnail.bottom) / 3;
  Path path;
  path.moveTo(thumbnail.left, thumbnail.bottom + third);
  path.lineTo(thumbnail.right, thumbnail.bottom + third);
  path.lineTo(thumbnail.right, thumbnail.top - third);
  path.lineTo(thumbnail.left, thumbnail.top - third);
  path.close();
  setColour(canvas, band);
  fill(canvas, path);
  const double middle = (thumbnail.top - thumbnail.bottom) / 2 + thumbnail.bottom;
  Path through;
  through.moveTo(thumbnail.left, middle);
  through.lineTo(thumbnail.right, middle);
  setColour(canvas, line);
  setLineWidth(canvas, 1);
  setDashPattern(canvas, {}, 0);
  stroke(canvas, through);
}
