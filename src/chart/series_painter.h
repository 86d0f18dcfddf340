#pragma once
// The drawable parts of a series, and the mapping from data units into the data area.

#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "chart/axis/axis_range.h"
#include "chart/canvas/canvas.h"
#include "chart/marker_box.h"
#include "chart/rect.h"

/// Smallest and largest X and Y of a set of points; without points, plus infinity for the
/// smallest and minus infinity for the largest values.
struct DataRange {
  double minX = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();
  /// The smallest Y above 0, for a logarithmic axis.
  double minPositiveY = std::numeric_limits<double>::infinity();
};

/// Where the data area lies on the canvas and which ranges its edges stand for.
struct DataMapping {
  Rect area;
  AxisRange x, y;
};

/// The canvas position of a data X: the minimum at the area's left edge, the maximum at its
/// right edge.
/// On a logarithmic axis by the value's logarithm: 0 lies at minus infinity.
inline double mapX(const DataMapping& mapping, double x) {
  const Rect& a = mapping.area;
  if (mapping.x.logarithmic) return a.left + (a.right - a.left) * logarithmicPosition(mapping.x, x);
  return a.left +
         (a.right - a.left) * (x - mapping.x.minimum) / (mapping.x.maximum - mapping.x.minimum);
}

inline double mapY(const DataMapping& mapping, double y) {
  const Rect& a = mapping.area;
  if (mapping.y.logarithmic)
    return a.bottom + (a.top - a.bottom) * logarithmicPosition(mapping.y, y);
  return a.bottom +
         (a.top - a.bottom) * (y - mapping.y.minimum) / (mapping.y.maximum - mapping.y.minimum);
}

/// Receives the marker boxes of a painter one at a time.
using MarkerBoxVisitor = std::function<void(const MarkerBox&)>;

/// One drawable part of a series. The chart keeps its painters in the order added and calls
/// them when it is drawn; a painter also serves as a legend thumbnail painter.
class SeriesPainter {
 public:
  virtual ~SeriesPainter() = default;

  /// Paints into the data area, placing data through the mapping.
  virtual void paint(Canvas& canvas, const DataMapping& mapping) const = 0;
  /// Paints the legend sample into a thumbnail rectangle.
  virtual void paintSample(Canvas& canvas, const Rect& thumbnail) const = 0;
  /// The painter's data range, when it has one to report.
  virtual std::optional<DataRange> dataRange() const { return std::nullopt; }
  /// Hands the extents of the marks drawn at data positions, relative to the given ranges, to
  /// the visitor in order (one per mark: no list, however many points).
  virtual void visitMarkerBoxes(const AxisRange& /*x*/, const AxisRange& /*y*/,
                                const MarkerBoxVisitor& /*visit*/) const {}
  /// The same boxes as a list.
  std::vector<MarkerBox> markerBoxes(const AxisRange& x, const AxisRange& y) const {
    std::vector<MarkerBox> boxes;
    visitMarkerBoxes(x, y, [&boxes](const MarkerBox& box) { boxes.push_back(box); });
    return boxes;
  }
};
