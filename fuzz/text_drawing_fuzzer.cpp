// Glyph loading and text drawing with a font parsed from arbitrary bytes. A font that parses
// may still hold glyphs that cannot be loaded: each must be refused with a parser message,
// and a text that meets one is drawn up to that glyph. The texts are also drawn on a
// chart-sized canvas as the chart places them, the Y label under a quarter turn.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/canvas/pdf_writer.h"
#include "chart/canvas/raster_canvas.h"
#include "chart/canvas/svg_writer.h"
#include "chart/canvas/text_outline.h"
#include "chart/canvas/vector_canvas.h"
#include "chart/fonts/font_face.h"
#include "chart/fonts/glyph_outline.h"
#include "chart/fonts/truetype_font.h"
#include "fuzz_check.h"

namespace {

/// Glyphs loaded one by one, beyond those the texts reach: the whole of a small font.
constexpr unsigned kGlyphsLoaded = 64;

void checkOutline(const GlyphOutline& outline) {
  uint32_t previous = 0;
  for (uint32_t end : outline.contourEnds) {
    check(end > previous, "contours are not empty and follow each other");
    previous = end;
  }
  check(previous == outline.points.size(), "the contours hold every point");
  for (const OutlinePoint& p : outline.points)
    check(std::isfinite(p.x) && std::isfinite(p.y), "finite outline points");
}

void checkTextOutline(const TextOutline& text) {
  for (const Polygon& polygon : text.contours)
    for (const PixelPoint& p : polygon)
      check(std::isfinite(p.x) && std::isfinite(p.y), "finite text outline points");
  if (text.glyphFailure) check(isTrueTypeMessage(text.glyphFailure->text), "glyph failure text");
}

/// "yyyy/mm/dd hh:mm:ss " followed by a parser message and a line feed.
bool isGlyphFailureLine(std::string_view line) {
  constexpr std::string_view kPattern = "dddd/dd/dd dd:dd:dd ";
  if (line.size() <= kPattern.size() || line.back() != '\n') return false;
  for (size_t i = 0; i < kPattern.size(); ++i) {
    bool digit = line[i] >= '0' && line[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : line[i] != kPattern[i]) return false;
  }
  line.remove_prefix(kPattern.size());
  line.remove_suffix(1);
  return isTrueTypeMessage(line);
}

/// The sample texts, one turned, drawn on the canvas.
void drawTextsOn(Canvas& canvas, const std::shared_ptr<const TrueTypeFont>& font) {
  canvas.glyphFailureLog = [](std::string_view line) {
    check(isGlyphFailureLine(line), "the dated glyph failure line");
  };
  FontFace label{"Times-Roman", 12, font}, tickLabel{"Times-Roman", 10, font};
  // Every other text starts past the left edge; the lowest baseline is the bottom edge.
  double y = 280;
  bool inside = true;
  for (std::string_view text : kSampleTexts) {
    check(drawText(canvas, inside ? label : tickLabel, inside ? 10 : -20, y, text).ok(),
          "text drawn");
    inside = !inside;
    y -= 35;
  }
  push(canvas);
  rotate(canvas, std::numbers::pi / 2);
  check(drawText(canvas, label, 100, -12, "PPM").ok(), "turned text drawn");
  pop(canvas);
}

void drawTexts(const std::shared_ptr<const TrueTypeFont>& font) {
  Result<RasterCanvas> canvas = createRasterCanvas(288, 288);
  check(canvas.ok(), "a chart-sized canvas");
  drawTextsOn(*canvas, font);
  // Opaque by construction: RGB only, one pixel for each of the image.
  check(canvas->image().pixels.size() == static_cast<size_t>(canvas->image().width) *
                                             static_cast<size_t>(canvas->image().height) *
                                             kImageBytesPerPixel,
        "the canvas keeps its pixels");
  // The same texts as the glyphs' outlines of an SVG and a PDF document.
  for (const bool pdf : {false, true}) {
    Result<CanvasSize> size = canvasSize(288, 288);
    check(size.ok(), "a chart-sized document");
    size_t written = 0;
    const ByteSink sink = [&written](std::span<const uint8_t> bytes) {
      written += bytes.size();
      return success();
    };
    VectorCanvas document(*size, pdf ? pdfWriter(*size, sink) : svgWriter(*size, sink));
    drawTextsOn(document, font);
    check(document.finish().ok() && written > 0, "the document is written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<TrueTypeFont> parsed = parseTrueType(std::vector<uint8_t>(data, data + size));
  if (!parsed) return 0;
  auto font = std::make_shared<const TrueTypeFont>(std::move(parsed).value());

  unsigned glyphs = std::min<unsigned>(font->numGlyphs + 1u, kGlyphsLoaded);
  for (unsigned g = 0; g < glyphs; ++g) {
    Result<GlyphOutline> outline = loadGlyphOutline(*font, static_cast<uint16_t>(g));
    if (outline) {
      checkOutline(*outline);
    } else {
      check(isTrueTypeMessage(outline.error().text), "glyph refusal text");
    }
  }
  for (std::string_view text : kSampleTexts) {
    checkTextOutline(textOutline(*font, 12, text));
    checkTextOutline(textOutline(*font, 10, text));
  }
  drawTexts(font);
  return 0;
}
