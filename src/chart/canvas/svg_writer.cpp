// Implementation notes: the drawing is written as it comes, one element per stroke, fill or
// text, in drawing order, so that later elements lie over earlier ones as on the raster canvas.
// Texts are the glyphs' outlines: each glyph (at each size) is one <path> in the <defs> at the
// end, placed with <use> along the baseline; the text itself is the <title> of its group.
// Rings are one <symbol> each, placed with <use> at every centre, consecutive rings of one
// style in one group that carries it. The root sets what every element shares: even-odd
// filling and bevelled joins (flat ends are SVG's own default).

#include "chart/canvas/svg_writer.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chart/canvas/document_output.h"
#include "chart/fonts/utf8.h"

namespace {

void appendHex(std::string& text, uint8_t v) {
  constexpr char kDigits[] = "0123456789abcdef";
  text += kDigits[v >> 4];
  text += kDigits[v & 15];
}

/// ` fill="#rrggbb"` (or stroke), and its opacity when the colour is not opaque.
std::string paintAttributes(std::string_view property, Colour colour) {
  const StraightColour c = straightColour(colour);
  std::string text = " ";
  text += property;
  text += "=\"#";
  appendHex(text, c.r);
  appendHex(text, c.g);
  appendHex(text, c.b);
  text += '"';
  if (c.alpha != 255) {
    text += " ";
    text += property;
    text += "-opacity=\"";
    appendNumber(text, c.alpha / 255.0, kFineDecimals);
    text += '"';
  }
  return text;
}

std::string strokeAttributes(const StrokeStyle& style) {
  std::string text = " fill=\"none\"" + paintAttributes("stroke", style.colour);
  text += " stroke-width=\"";
  appendNumber(text, style.width, kFineDecimals);
  text += '"';
  if (!style.dashes.empty()) {
    text += " stroke-dasharray=\"";
    for (size_t i = 0; i < style.dashes.size(); ++i) {
      if (i > 0) text += ' ';
      appendNumber(text, style.dashes[i], kFineDecimals);
    }
    text += "\" stroke-dashoffset=\"";
    appendNumber(text, style.dashOffset, kFineDecimals);
    text += '"';
  }
  return text;
}

/// The text as XML character data: markup characters escaped, characters that XML 1.0 does not
/// allow left out, bytes that are not UTF-8 as U+FFFD.
std::string xmlText(std::string_view text) {
  std::string out;
  for (const char32_t c : decodeUtf8(text)) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if ((c >= 0x20 && c != 0xFFFE && c != 0xFFFF) || c == '\t' || c == '\n' || c == '\r') {
      appendUtf8(out, c);
    }
  }
  return out;
}

class SvgWriter final : public VectorWriter {
 public:
  SvgWriter(const CanvasSize& size, ByteSink sink) : out_(std::move(sink)) {
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"";
    out_.integer(static_cast<uint64_t>(size.widthPx));
    out_ << "\" height=\"";
    out_.integer(static_cast<uint64_t>(size.heightPx));
    out_ << "\" viewBox=\"0 0 ";
    out_.integer(static_cast<uint64_t>(size.widthPx));
    out_ << " ";
    out_.integer(static_cast<uint64_t>(size.heightPx));
    out_ << "\" fill-rule=\"evenodd\" stroke-linejoin=\"bevel\">\n";
  }

  void stroke(const FlatPath& path, const StrokeStyle& style) override {
    endRingGroup();
    out_ << "<path" << strokeAttributes(style) << " d=\"";
    pathData(path);
    out_ << "\"/>\n";
  }

  void strokePolyline(size_t count, const std::function<PixelPoint(size_t)>& pointAt,
                      const StrokeStyle& style) override {
    endRingGroup();
    out_ << "<path" << strokeAttributes(style) << " d=\"";
    // After an L further pairs are lines too: a point costs its two numbers.
    bool afterMove = false;
    walkPolyline(
        count, pointAt,
        [&](PixelPoint p) {
          out_ << "M";
          point(p);
          afterMove = true;
        },
        [&](PixelPoint p) {
          out_ << (afterMove ? "L" : " ");
          point(p);
          afterMove = false;
        });
    out_ << "\"/>\n";
  }

  void fill(const FlatPath& path, Colour colour) override {
    endRingGroup();
    out_ << "<path" << paintAttributes("fill", colour) << " d=\"";
    pathData(path);
    out_ << "\"/>\n";
  }

  void strokeRing(const RingSymbol& ring, PixelPoint centre, const StrokeStyle& style) override {
    if (ringGroup_ != style) {
      endRingGroup();
      out_ << "<g" << strokeAttributes(style) << ">\n";
      ringGroup_ = style;
    }
    defineRing(ring);
    out_ << "<use xlink:href=\"#r";
    out_.integer(ring.id);
    out_ << "\" x=\"";
    out_.number(centre.x, kCoordinateDecimals);
    out_ << "\" y=\"";
    out_.number(centre.y, kCoordinateDecimals);
    out_ << "\"/>\n";
  }

  void fillText(const TextRun& run, Colour colour) override {
    endRingGroup();
    // The glyphs are defined with y down: text space turned into the image is then the
    // rotation's matrix, its y column negated twice.
    const Rotation& r = run.rotation;
    out_ << "<g" << paintAttributes("fill", colour) << " transform=\"matrix(";
    for (const double v : {r.xx, -r.yx, -r.xy, r.yy}) {
      out_.number(v, 6);
      out_ << " ";
    }
    point(run.origin);
    out_ << ")\"><title>" << xmlText(run.text) << "</title>\n";
    for (const TextRun::Glyph& g : run.glyphs) {
      defineGlyph(*g.shape);
      out_ << "<use xlink:href=\"#g";
      out_.integer(g.shape->id);
      out_ << "\" x=\"";
      out_.number(g.pen, kFineDecimals);
      out_ << "\"/>\n";
    }
    out_ << "</g>\n";
  }

  Status finish() override {
    endRingGroup();
    if (!definitions_.empty()) out_ << "<defs>\n" << definitions_ << "</defs>\n";
    out_ << "</svg>\n";
    return out_.flush();
  }

 private:
  void point(PixelPoint p) {
    out_.number(p.x, kCoordinateDecimals);
    out_ << " ";
    out_.number(p.y, kCoordinateDecimals);
  }

  void pathData(const FlatPath& path) {
    for (const FlatPath::Range& s : path.subpaths) {
      for (size_t i = s.begin; i < s.end; ++i) {
        out_ << (i == s.begin ? "M" : i == s.begin + 1 ? "L" : " ");
        point(path.points[i]);
      }
      if (s.closed) out_ << "Z";
    }
  }

  void endRingGroup() {
    if (!ringGroup_) return;
    out_ << "</g>\n";
    ringGroup_.reset();
  }

  static bool firstUse(std::vector<bool>& defined, size_t id) {
    if (id >= defined.size()) defined.resize(id + 1);
    if (defined[id]) return false;
    defined[id] = true;
    return true;
  }

  void appendPoint(PixelPoint p, int decimals) {
    appendNumber(definitions_, p.x, decimals);
    definitions_ += ' ';
    appendNumber(definitions_, p.y, decimals);
  }

  void defineRing(const RingSymbol& ring) {
    if (!firstUse(ringsDefined_, ring.id)) return;
    definitions_ += "<symbol id=\"r" + std::to_string(ring.id) + "\" overflow=\"visible\">";
    definitions_ += "<path d=\"";
    for (size_t i = 0; i < ring.points.size(); ++i) {
      definitions_ += i == 0 ? "M" : i == 1 ? "L" : " ";
      appendPoint(ring.points[i], kFineDecimals);
    }
    definitions_ += "Z\"/></symbol>\n";
  }

  // Text space has y up, the document y down.
  void defineGlyph(const GlyphShape& shape) {
    if (!firstUse(glyphsDefined_, shape.id)) return;
    definitions_ += "<path id=\"g" + std::to_string(shape.id) + "\" d=\"";
    const auto down = [](PixelPoint p) { return PixelPoint{p.x, -p.y}; };
    for (const std::vector<ContourPoint>& contour : shape.contours) {
      walkContour(
          contour,
          [&](PixelPoint p) {
            definitions_ += 'M';
            appendPoint(down(p), kFineDecimals);
          },
          [&](PixelPoint p) {
            definitions_ += 'L';
            appendPoint(down(p), kFineDecimals);
          },
          [&](PixelPoint control, PixelPoint p) {
            definitions_ += 'Q';
            appendPoint(down(control), kFineDecimals);
            definitions_ += ' ';
            appendPoint(down(p), kFineDecimals);
          });
      definitions_ += 'Z';
    }
    definitions_ += "\"/>\n";
  }

  DocumentOutput out_;
  std::string definitions_;
  std::vector<bool> glyphsDefined_, ringsDefined_;
  std::optional<StrokeStyle> ringGroup_;  ///< the style of the open group of rings
};

}  // namespace

std::unique_ptr<VectorWriter> svgWriter(const CanvasSize& size, ByteSink sink) {
  return std::make_unique<SvgWriter>(size, std::move(sink));
}
