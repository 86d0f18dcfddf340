// Implementation notes: the drawing is written as it comes, one element per stroke, fill or
// text, in drawing order, so that later elements lie over earlier ones as on the raster canvas.
// Texts are the glyphs' outlines: each glyph (at each size) is one <path> in the <defs> at the
// end, placed with <use> along the baseline; the text itself is the <title> of its group.
// A small path stroked again at other places (the rings, the tick marks) is one <symbol>,
// placed with <use> each time, consecutive ones of one style in one group that carries it. The root
// sets what every element shares: even-odd filling and bevelled joins (flat ends are SVG's own
// default).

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

/// The subpaths as SVG path data: M, then L and further pairs, Z for a closed one.
void appendPathData(std::string& text, const FlatPath& path, int decimals) {
  for (const FlatPath::Range& s : path.subpaths) {
    for (size_t i = s.begin; i < s.end; ++i) {
      text += i == s.begin ? "M" : i == s.begin + 1 ? "L" : " ";
      appendNumber(text, path.points[i].x, decimals);
      text += ' ';
      appendNumber(text, path.points[i].y, decimals);
    }
    if (s.closed) text += 'Z';
  }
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
    endSymbolGroup();
    out_ << "<path" << strokeAttributes(style) << " d=\"";
    pathData(path);
    out_ << "\"/>\n";
  }

  void strokePolyline(size_t count, const std::function<PixelPoint(size_t)>& pointAt,
                      const StrokeStyle& style) override {
    endSymbolGroup();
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
    endSymbolGroup();
    out_ << "<path" << paintAttributes("fill", colour) << " d=\"";
    pathData(path);
    out_ << "\"/>\n";
  }

  void strokeSymbol(const Symbol& symbol, PixelPoint at, const StrokeStyle& style) override {
    if (symbolGroup_ != style) {
      endSymbolGroup();
      out_ << "<g" << strokeAttributes(style) << ">\n";
      symbolGroup_ = style;
    }
    defineSymbol(symbol);
    out_ << "<use xlink:href=\"#s";
    out_.integer(symbol.id);
    out_ << "\" x=\"";
    out_.number(at.x, kCoordinateDecimals);
    out_ << "\" y=\"";
    out_.number(at.y, kCoordinateDecimals);
    out_ << "\"/>\n";
  }

  void fillText(const TextRun& run, Colour colour) override {
    endSymbolGroup();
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
    endSymbolGroup();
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
    data_.clear();
    appendPathData(data_, path, kCoordinateDecimals);
    out_ << data_;
  }

  void endSymbolGroup() {
    if (!symbolGroup_) return;
    out_ << "</g>\n";
    symbolGroup_.reset();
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

  // Its points lie about its origin, above and left of it too: the symbol shows what lies
  // beyond its viewport.
  void defineSymbol(const Symbol& symbol) {
    if (!firstUse(symbolsDefined_, symbol.id)) return;
    definitions_ += "<symbol id=\"s" + std::to_string(symbol.id) + "\" overflow=\"visible\">";
    definitions_ += "<path d=\"";
    appendPathData(definitions_, symbol.shape, kFineDecimals);
    definitions_ += "\"/></symbol>\n";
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
  std::string data_;  ///< scratch
  std::vector<bool> glyphsDefined_, symbolsDefined_;
  std::optional<StrokeStyle> symbolGroup_;  ///< the style of the open group of symbols
};

}  // namespace

std::unique_ptr<VectorWriter> svgWriter(const CanvasSize& size, ByteSink sink) {
  return std::make_unique<SvgWriter>(size, std::move(sink));
}
