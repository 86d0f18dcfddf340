#include "app/run.h"

#include <string>

#include "app/abnormal_stop.h"
#include "app/standard_streams.h"
#include "chart/fonts/chart_faces.h"

int runTool(int argc, char** argv) {
  if (argc < 2) {
    writeStandardOutput(std::string(argc > 0 ? argv[0] : "ppm") + " <replay log>\n");
    return 1;
  }

  // --- Chart fonts: the chart's six faces, opened after the reading and before the listing.
  if (Result<ChartFaces> faces = openChartFaces(); !faces) stopAbnormally(faces.error());
  // --- End of chart fonts.
  return 0;
}
