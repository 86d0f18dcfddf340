// The vector canvas: what its SVG and PDF documents hold, how a failed write ends them, and
// every glyph of the chart's font drawn into each and drawn back by librsvg and poppler, alike
// with the raster canvas's drawing.

#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "chart/canvas/pdf_writer.h"
#include "chart/canvas/png_writer.h"
#include "chart/canvas/raster_canvas.h"
#include "chart/canvas/svg_writer.h"
#include "chart/canvas/vector_canvas.h"
#include "chart/fonts/font_face.h"
#include "chart/test_chart.h"
#include "independent_readers.h"
#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

CanvasSize sizeOf(double width, double height) {
  Result<CanvasSize> size = canvasSize(width, height);
  EXPECT_TRUE(size);
  return *size;
}

ByteSink into(std::string& text) {
  return [&text](std::span<const uint8_t> bytes) {
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return success();
  };
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

FontFace chartFace(double size) {
  EXPECT_TRUE(newRunChart());  // points the font search at the build tree's font
  Result<FontFace> face = openFontFace("Times-Roman", size);
  EXPECT_TRUE(face) << face.error().text;
  return *face;
}

Path ring(double x, double y) {
  Path path;
  path.moveTo(x + 2.5, y);
  path.arc(x, y, 2.5, 0, 2 * std::numbers::pi);
  path.close();
  return path;
}

TEST(VectorDrawing, SvgDefinesEachGlyphAndRepeatedShapeOnceAndPlacesThem) {
  std::string svg;
  VectorCanvas canvas(sizeOf(288, 288), svgWriter(sizeOf(288, 288), into(svg)));
  const FontFace face = chartFace(12);
  ASSERT_TRUE(drawText(canvas, face, 10, 10, "a & a <b>"));
  ASSERT_TRUE(drawText(canvas, chartFace(10), 10, 30, "a"));  // another size, another shape
  setLineWidth(canvas, 0.5);
  setColour(canvas, Colour{241, 90, 96, 255});
  for (int i = 0; i < 5; ++i) stroke(canvas, ring(20 + 10 * i, 100));
  setColour(canvas, Colour{0, 0, 64, 128});  // half transparent: straight (0, 0, 128)
  stroke(canvas, ring(20, 150));
  Path tick;  // drawn once: a path where it lies
  tick.moveTo(3, 3);
  tick.lineTo(3, 9);
  stroke(canvas, tick);
  ASSERT_TRUE(canvas.finish());

  EXPECT_TRUE(svg.starts_with("<?xml")) << svg;
  EXPECT_NE(svg.find("width=\"384\" height=\"384\" viewBox=\"0 0 384 384\""), std::string::npos);
  EXPECT_NE(svg.find("<title>a &amp; a &lt;b&gt;</title>"), std::string::npos);
  // a, &, <, b and > at 12 points, a at 10; the spaces have no outline.
  EXPECT_EQ(count(svg, "<path id=\"g"), 6u);
  EXPECT_EQ(count(svg, "<use xlink:href=\"#g"), 7u);
  // The first ring is a path, the rings after it the symbol of its shape, in two groups by
  // their style; the tick a path.
  EXPECT_EQ(count(svg, "<symbol"), 1u);
  EXPECT_EQ(count(svg, "<use xlink:href=\"#s0\""), 5u);
  EXPECT_EQ(count(svg, "<path fill=\"none\""), 2u);
  EXPECT_EQ(count(svg, "<g fill=\"none\" stroke=\"#f15a60\" stroke-width=\"0.667\">"), 1u);
  EXPECT_NE(svg.find("stroke=\"#000080\" stroke-opacity=\"0.502\""), std::string::npos);
  EXPECT_TRUE(svg.ends_with("</defs>\n</svg>\n"));
}

TEST(VectorDrawing, PdfKeepsItsStateAndPassesQpdf) {
  std::string pdf;
  VectorCanvas canvas(sizeOf(300, 150), pdfWriter(sizeOf(300, 150), into(pdf)));
  setColour(canvas, Colour{0, 0, 64, 128});
  Path square;
  square.moveTo(10, 10);
  square.lineTo(50, 10);
  square.lineTo(50, 50);
  square.close();
  fill(canvas, square);
  setDashPattern(canvas, {3, 1}, 0.5);
  for (int i = 0; i < 3; ++i) stroke(canvas, ring(20 + 10 * i, 100));
  setDashPattern(canvas, {-1}, 0);  // no document draws it: solid
  stroke(canvas, square);
  ASSERT_TRUE(drawText(canvas, chartFace(12), 10, 120, "PPM"));
  ASSERT_TRUE(canvas.finish());

  TemporaryDirectory work;
  writeFile(work.path() / "d.pdf", pdf);
  const ReaderOutcome checked = runReader("qpdf", {"--check", (work.path() / "d.pdf").string()});
  EXPECT_EQ(checked.exitStatus, 0) << checked.output;
  const ReaderOutcome shown =
      runReader("qpdf", {"--qdf", "--object-streams=disable", (work.path() / "d.pdf").string(),
                         (work.path() / "q.pdf").string()});
  ASSERT_EQ(shown.exitStatus, 0) << shown.output;
  const std::string content = readFile(work.path() / "q.pdf");
  EXPECT_EQ(count(content, "/Subtype /Form"), 1u);  // the shape of the rings after the first
  EXPECT_EQ(count(content, "/S0 Do"), 2u);
  EXPECT_EQ(count(content, "/CA 0.502"), 1u);          // one state for the opacity
  EXPECT_EQ(count(content, "[4 1.333] 0.667 d"), 1u);  // set once for the three rings
  EXPECT_EQ(count(content, "[] 0 d"), 1u);
  const ReaderOutcome info = runReader("pdfinfo", {(work.path() / "d.pdf").string()});
  EXPECT_NE(info.output.find("Page size:       300 x 150 pts"), std::string::npos) << info.output;
}

TEST(VectorDrawing, AFailedWriteIsTheResultAndNothingIsWrittenAfterIt) {
  for (const bool pdf : {false, true}) {
    SCOPED_TRACE(pdf ? "pdf" : "svg");
    int calls = 0, callsAfterFailure = 0;
    const ByteSink failing = [&](std::span<const uint8_t>) -> Status {
      if (++calls > 1) ++callsAfterFailure;
      return Error{"write x: no space left on device"};
    };
    const CanvasSize size = sizeOf(288, 288);
    VectorCanvas canvas(size, pdf ? pdfWriter(size, failing) : svgWriter(size, failing));
    // Rings enough for several pieces of the document (of the content, for the PDF).
    setLineWidth(canvas, 0.5);
    for (int i = 0; i < 40000; ++i) stroke(canvas, ring(i % 280 + 0.37 * (i % 7), i / 280 + 3));
    const Status finished = canvas.finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().text, "write x: no space left on device");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(callsAfterFailure, 0);
  }
}

/// Every character of the font that has a glyph, 16 to a line, two spaces apart: a mark of no
/// width then lies over the spaces, not over another glyph (where the two rasterisers' even-odd
/// rules of coinciding edges differ).
std::vector<std::string> everyGlyphLines(const TrueTypeFont& font) {
  std::vector<std::string> lines(1);
  size_t onLine = 0;
  for (char32_t c = 0x21; c < 0x10000; ++c) {
    if ((c >= 0xD800 && c < 0xE000) || glyphIndex(font, c) == 0) continue;
    if (onLine == 16) {
      lines.emplace_back();
      onLine = 0;
    }
    ++onLine;
    std::string& line = lines.back();
    line += "  ";
    if (c < 0x80) {
      line += static_cast<char>(c);
    } else if (c < 0x800) {
      line += static_cast<char>(0xC0 | (c >> 6));
      line += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      line += static_cast<char>(0xE0 | (c >> 12));
      line += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      line += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return lines;
}

TEST(VectorDrawing, EveryGlyphOfTheFontDrawsBackAsTheRasterCanvasDrawsIt) {
  const FontFace face = chartFace(12);
  const std::vector<std::string> lines = everyGlyphLines(*face.font);
  ASSERT_GT(lines.size(), 10u);
  const double width = 500, height = 18.0 * static_cast<double>(lines.size() + 1);
  const auto draw = [&](Canvas& canvas) {
    Path ground;
    ground.moveTo(0, 0);
    ground.lineTo(width, 0);
    ground.lineTo(width, height);
    ground.lineTo(0, height);
    ground.close();
    setColour(canvas, kWhite);
    fill(canvas, ground);
    setColour(canvas, kBlack);
    for (size_t i = 0; i < lines.size(); ++i) {
      ASSERT_TRUE(drawText(canvas, face, 6, height - 18 * static_cast<double>(i + 1), lines[i]));
    }
  };
  TemporaryDirectory work;
  Result<RasterCanvas> raster = createRasterCanvas(width, height);
  ASSERT_TRUE(raster);
  draw(*raster);
  std::string png;
  ASSERT_TRUE(writePng(raster->image(), into(png)));
  writeFile(work.path() / "raster.png", png);
  const std::optional<RgbImage> expected = readPngFile(work.path() / "raster.png");
  ASSERT_TRUE(expected);

  for (const bool pdf : {false, true}) {
    SCOPED_TRACE(pdf ? "pdf" : "svg");
    std::string document;
    const CanvasSize size = sizeOf(width, height);
    VectorCanvas canvas(size,
                        pdf ? pdfWriter(size, into(document)) : svgWriter(size, into(document)));
    draw(canvas);
    ASSERT_TRUE(canvas.finish());
    const fs::path file = work.path() / (pdf ? "text.pdf" : "text.svg");
    writeFile(file, document);
    const fs::path drawnBack = work.path() / "drawn.png";
    const std::optional<std::string> failed =
        pdf ? drawPdf(file, drawnBack) : drawSvg(file, drawnBack);
    ASSERT_FALSE(failed) << *failed;
    const std::optional<RgbImage> drawn = readPngFile(drawnBack);
    ASSERT_TRUE(drawn);
    const ImageDifference d = imageDifference(*expected, *drawn);
    EXPECT_LE(d.mean, 3);
    EXPECT_LE(d.worstSquare, 64);
  }
}

}  // namespace
