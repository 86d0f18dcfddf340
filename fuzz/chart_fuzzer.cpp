// The whole chart drawn from arbitrary point lists, with the real font: ranges, ticks, labels,
// layout, the clipped line and the rings, and optionally the PNG encoding of the result and the
// chart as SVG and PDF documents.
//
// Input layout: one byte of flags (bit 0: the values are IEEE doubles rather than signed 64-bit
// integers; bit 1: encode the drawn canvas as PNG, and draw the chart as SVG and PDF too; bit 2:
// no point markers; bits 3 and 4: the
// smallest chart width and height, 128 pixels, where the texts crowd the data area out), then
// 16 bytes per point, X then Y, big endian. Values are brought within 2^53 in magnitude, the range
// that the tool's windows and counts never leave; doubles that are not finite stay as they are and
// must be refused.

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chart/canvas/pdf_writer.h"
#include "chart/canvas/png_writer.h"
#include "chart/canvas/raster_canvas.h"
#include "chart/canvas/svg_writer.h"
#include "chart/canvas/vector_canvas.h"
#include "chart/chart.h"
#include "chart/chart_drawing.h"
#include "chart/chart_layout.h"
#include "chart/fonts/font_search.h"
#include "chart/line_series.h"
#include "fuzz_check.h"
#include "series_point.h"

namespace {

constexpr double kLargest = 9007199254740992.0;  // 2^53
constexpr size_t kPointSize = 16;

uint64_t readBig64(const uint8_t* bytes) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}

double pointValue(const uint8_t* bytes, bool doubles) {
  uint64_t raw = readBig64(bytes);
  if (doubles) {
    double value;
    std::memcpy(&value, &raw, sizeof value);
    if (std::isfinite(value) && std::fabs(value) > kLargest) value = std::fmod(value, kLargest);
    return value;
  }
  int64_t value = static_cast<int64_t>(raw);
  constexpr int64_t kLargestInteger = int64_t{1} << 53;
  if (value > kLargestInteger || value < -kLargestInteger) value %= kLargestInteger + 1;
  return static_cast<double>(value);
}

/// The chunks of a PNG file: signature, IHDR first, IEND last, each CRC right.
void checkPngFile(const std::vector<uint8_t>& png) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  check(png.size() > 8 && std::memcmp(png.data(), kSignature, 8) == 0, "PNG signature");
  size_t at = 8;
  std::string first, last;
  while (at < png.size()) {
    check(png.size() - at >= 12, "a whole chunk header and CRC");
    uint64_t length = readBig64(png.data() + at) >> 32;
    check(length <= png.size() - at - 12, "the chunk lies inside the file");
    std::string type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    uLong crc = crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4));
    check(crc == (readBig64(png.data() + at + 8 + length) >> 32), "chunk CRC");
    if (first.empty()) first = type;
    last = type;
    at += 12 + length;
  }
  check(first == "IHDR" && last == "IEND", "IHDR first, IEND last");
}

/// The chart drawn as a document of the writer's format, in memory: whole, from its first
/// bytes to its last.
void checkDocument(const Chart& chart, double width, double height, bool pdf) {
  Result<CanvasSize> size = canvasSize(width, height);
  check(size.ok(), "a chart-sized document");
  std::string document;
  const ByteSink sink = [&document](std::span<const uint8_t> bytes) {
    document.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return success();
  };
  VectorCanvas canvas(*size, pdf ? pdfWriter(*size, sink) : svgWriter(*size, sink));
  check(drawChart(chart, canvas, Rect{0, 0, width, height}).ok(), "the chart draws as a document");
  check(canvas.finish().ok(), "the document is written");
  if (pdf) {
    check(document.starts_with("%PDF-1.4\n") && document.ends_with("%%EOF\n"), "a whole PDF");
  } else {
    check(document.starts_with("<?xml") && document.ends_with("</svg>\n"), "a whole SVG");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setFontSearchList({PPM_FUZZ_FONT_DIR});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool doubles = data[0] & 1, encode = data[0] & 2, markers = !(data[0] & 4);
  const double width = data[0] & 8 ? 96 : 288, height = data[0] & 16 ? 96 : 288;
  std::vector<SeriesPoint> points;
  bool allFinite = true;
  for (size_t at = 1; at + kPointSize <= size; at += kPointSize) {
    SeriesPoint p{pointValue(data + at, doubles), pointValue(data + at + 8, doubles)};
    allFinite = allFinite && std::isfinite(p.x) && std::isfinite(p.y);
    points.push_back(p);
  }

  Result<Chart> created = newChart();
  check(created.ok(), "the chart's faces open with the real font");
  Chart& chart = *created;
  chart.title = "Vandrel PPM vs. Time";
  chart.xAxis.label = "1 min intervals";
  chart.yAxis.label = "PPM";
  Status added = addLineSeries(chart, "UAT", points, {.markers = markers});
  if (allFinite) {
    check(added.ok(), "finite points are accepted");
    check(chart.series.size() == (markers ? 2u : 1u) && chart.legend.rows.size() == 1,
          "a painter for the line and one for the markers, one row");
  } else {
    check(!added.ok() && (added.error().text == "NaN data point" ||
                          added.error().text == "Infinite data point"),
          "points that are not finite are refused");
    check(chart.series.empty() && chart.legend.rows.empty(), "a refused series leaves no trace");
  }

  Result<RasterCanvas> canvas = createRasterCanvas(width, height);
  check(canvas.ok(), "a chart-sized canvas");
  canvas->glyphFailureLog = [](std::string_view) { check(false, "the real font's glyphs load"); };
  const Rect area{0, 0, width, height};
  Status drawn = drawChart(chart, *canvas, area);
  check(drawn.ok(), "the chart draws");
  const ChartLayout layout = computeLayout(chart, area);
  check(layout.xRange.minimum < layout.xRange.maximum &&
            layout.yRange.minimum < layout.yRange.maximum,
        "adjusted ranges are not empty");
  // Opaque by construction: RGB only, one pixel for each of the image.
  check(canvas->image().pixels.size() == static_cast<size_t>(canvas->image().width) *
                                             static_cast<size_t>(canvas->image().height) *
                                             kImageBytesPerPixel,
        "the canvas keeps its pixels");

  if (encode) {
    std::vector<uint8_t> png;
    Status written = writePng(canvas->image(), [&](std::span<const uint8_t> bytes) {
      png.insert(png.end(), bytes.begin(), bytes.end());
      return success();
    });
    check(written.ok(), "the PNG encoding succeeds");
    checkPngFile(png);
    checkDocument(chart, width, height, false);
    checkDocument(chart, width, height, true);
  }
  return 0;
}
