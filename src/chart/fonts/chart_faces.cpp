/*
 * Opens the faces of the chart's texts from one font name by walking a table that pairs each face
 * with its size: 10 for the ticks, 12 for the rest.
 */
#include "chart/fonts/chart_faces.h"

namespace {

constexpr const char* kChartFont = "Times-Roman";
constexpr double kLabelSize = 12;
constexpr double kTickSize = 10;

}  // namespace

Result<ChartFaces> openChartFaces() {
  ChartFaces faces;
  struct Slot {
    FontFace* face;
    double size;
  };
  const Slot slots[] = {{&faces.title, kLabelSize}, {&faces.xLabel, kLabelSize},
                        {&faces.xTicks, kTickSize}, {&faces.yLabel, kLabelSize},
                        {&faces.yTicks, kTickSize}, {&faces.legend, kLabelSize}};
  for (const Slot& slot : slots) {
    Result<FontFace> face = openFontFace(kChartFont, slot.size);
    // The faces opened so far are dropped with the local struct.
    if (!face) return face.error();
    *slot.face = std::move(*face);
  }
  return faces;
}
