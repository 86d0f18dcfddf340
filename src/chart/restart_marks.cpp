/*
 * Draws the restart lines through one painter that serves both as a series and as the legend row's
 * sample. Painting walks the sorted values, skips those outside the data area and those landing on
 * the previous line's place, and strokes the rest from bottom to top.
 */
#include "chart/restart_marks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "chart/canvas/pixel_mapping.h"
#include "chart/polyline_clip.h"
#include "chart/series_painter.h"

namespace {

void setRestartStyle(Canvas& canvas) {
  setColour(canvas, kRestartColour);
  setLineWidth(canvas, kRestartLineWidth);
  setDashPattern(canvas, {kRestartDash, kRestartGap}, 0);
}

void strokeVertical(Canvas& canvas, double x, double bottom, double top) {
  Path path;
  path.moveTo(x, bottom);
  path.lineTo(x, top);
  stroke(canvas, path);
}

class RestartPainter final : public SeriesPainter {
 public:
  explicit RestartPainter(std::vector<double> xs) : xs_(std::move(xs)) {
    // Sorted values bring lines of the same place together, so paint() need only compare with the
    // last one drawn.
    std::sort(xs_.begin(), xs_.end());
  }

  void paint(Canvas& canvas, const DataMapping& mapping) const override {
    const Rect& area = mapping.area;
    bool styled = false;
    // NaN equals nothing, so the first visible line is never taken for a repeat.
    double lastPlace = std::nan("");
    for (const double value : xs_) {
      const double x = mapX(mapping, value);
      if (!withinExtent(x, area.left, area.right)) continue;
      // The rasteriser places vertices on a 1/64-pixel grid: two lines there are one.
      const double place = std::floor(toPixels(x) * 64);
      // Pixel positions 10.003 and 10.010 both floor to 640 and give one line; 10.020 gives 641
      // and its own.
      if (place == lastPlace) continue;
      lastPlace = place;
      // With no line in range, the canvas keeps its style.
      if (!styled) setRestartStyle(canvas);
      styled = true;
      strokeVertical(canvas, x, area.bottom, area.top);
    }
  }

  void paintSample(Canvas& canvas, const Rect& thumbnail) const override {
    setRestartStyle(canvas);
    strokeVertical(canvas, (thumbnail.right - thumbnail.left) / 2 + thumbnail.left,
                   thumbnail.bottom, thumbnail.top);
  }

 private:
  std::vector<double> xs_;
};

}  // namespace

void addRestartMarks(Chart& chart, std::vector<double> xs) {
  const auto painter = std::make_shared<const RestartPainter>(std::move(xs));
  // Under the series: painted before every one of them.
  chart.series.insert(chart.series.begin(), painter);
  addLegendRow(chart, "restart", {painter});
}
