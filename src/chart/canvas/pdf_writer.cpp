// Implementation notes: the page's content is one stream, compressed by zlib as it is drawn
// and written straight to the file, so a chart of any size needs no more memory than a
// buffer. Its first operator maps the raster canvas's pixels (y down) onto the page's points,
// so every coordinate is the pixel geometry of the PNG. Texts are the glyphs' outlines, each
// line one path filled even-odd (quadratic curves as the cubic ones they are), rather than
// the font embedded as a subset: no font program to cut and rebuild, the geometry of the SVG
// and the PNG, and the overlaps of one line's glyphs left unpainted as the PNG leaves them; the
// text is then not searchable in the page. A small path stroked again (the rings, the tick
// marks) is a form drawn at each place. The objects:
//
//   1 catalog, 2 page tree, 3 page        written last, when the resources are known
//   4 content stream, 5 its length        written first
//   6 ...                                 the symbols' forms, then the opacities' states

#include "chart/canvas/pdf_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chart/canvas/deflate_stream.h"
#include "chart/canvas/document_output.h"

namespace {

/// The subpaths as PDF path operators: m, then l, h for a closed one.
void appendPathData(std::string& text, const FlatPath& path, int decimals) {
  for (const FlatPath::Range& s : path.subpaths) {
    for (size_t i = s.begin; i < s.end; ++i) {
      appendNumber(text, path.points[i].x, decimals);
      text += ' ';
      appendNumber(text, path.points[i].y, decimals);
      text += i == s.begin ? " m\n" : " l\n";
    }
    if (s.closed) text += "h\n";
  }
}

constexpr uint64_t kCatalog = 1, kPages = 2, kPage = 3, kContents = 4, kContentsLength = 5;
constexpr size_t kContentPieceSize = size_t{1} << 16;
/// zlib's fastest level: a chart of many windows is content of megabytes, whose compression
/// would otherwise take longer than all of its drawing, for a file a few bytes a window smaller.
constexpr int kContentLevel = 1;

/// A pixel length in points, divided first.
double toPoints(double pixels) { return pixels / 96 * 72; }

class PdfWriter final : public VectorWriter {
 public:
  PdfWriter(const CanvasSize& size, ByteSink sink)
      : size_(size),
        file_(std::move(sink)),
        deflater_(kContentLevel, kContentPieceSize,
                  [this](std::span<const uint8_t> piece) {
                    file_ << std::string_view(reinterpret_cast<const char*>(piece.data()),
                                              piece.size());
                    return success();
                  }),
        content_([this](std::span<const uint8_t> bytes) {
          return started_ ? deflater_.write(bytes) : started_;
        }) {
    // A comment of bytes above 127 marks the file as binary for the tools that look.
    file_ << "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    beginObject(kContents);
    file_ << "<< /Length 5 0 R /Filter /FlateDecode >>\nstream\n";
    contentStart_ = file_.size();
    started_ = deflater_.start();
    // Pixels onto points, y up the page; flat ends, bevelled joins.
    content_ << "0.75 0 0 -0.75 0 ";
    content_.number(toPoints(size.heightPx), kFineDecimals);
    content_ << " cm 0 J 2 j\n";
  }

  void stroke(const FlatPath& path, const StrokeStyle& style) override {
    setStroke(style);
    pathData(path);
    content_ << "S\n";
  }

  void strokePolyline(size_t count, const std::function<PixelPoint(size_t)>& pointAt,
                      const StrokeStyle& style) override {
    setStroke(style);
    walkPolyline(
        count, pointAt, [this](PixelPoint p) { point(p, " m\n"); },
        [this](PixelPoint p) { point(p, " l\n"); });
    content_ << "S\n";
  }

  void fill(const FlatPath& path, Colour colour) override {
    setFill(colour);
    pathData(path);
    content_ << "f*\n";
  }

  void strokeSymbol(const Symbol& symbol, PixelPoint at, const StrokeStyle& style) override {
    setStroke(style);
    if (symbol.id >= forms_.size()) forms_.resize(symbol.id + 1);
    std::optional<SymbolForm>& form = forms_[symbol.id];
    if (!form) form = SymbolForm{symbol.shape, 0};
    form->widestStroke = std::max(form->widestStroke, style.width);
    content_ << "q 1 0 0 1 ";
    point(at, " cm /S");
    content_.integer(symbol.id);
    content_ << " Do Q\n";
  }

  void fillText(const TextRun& run, Colour colour) override {
    setFill(colour);
    for (const TextRun::Glyph& g : run.glyphs) {
      const auto place = [&run, &g](PixelPoint p) {
        return placeTextPoint(run.origin, run.rotation, {g.pen + p.x, p.y});
      };
      for (const std::vector<ContourPoint>& contour : g.shape->contours) {
        PixelPoint current;
        walkContour(
            contour,
            [&](PixelPoint p) {
              current = place(p);
              finePoint(current, " m\n");
            },
            [&](PixelPoint p) {
              current = place(p);
              finePoint(current, " l\n");
            },
            [&](PixelPoint control, PixelPoint p) {
              const PixelPoint c = place(control), end = place(p);
              finePoint(
                  {current.x + (c.x - current.x) * 2 / 3, current.y + (c.y - current.y) * 2 / 3},
                  " ");
              finePoint({end.x + (c.x - end.x) * 2 / 3, end.y + (c.y - end.y) * 2 / 3}, " ");
              finePoint(end, " c\n");
              current = end;
            });
        content_ << "h\n";
      }
    }
    content_ << "f*\n";
  }

  Status finish() override {
    if (Status flushed = content_.flush(); !flushed) return flushed;
    if (!started_) return started_;
    if (Status ended = deflater_.finish(); !ended) return ended;
    const uint64_t contentLength = file_.size() - contentStart_;
    file_ << "\nendstream\nendobj\n";
    beginObject(kContentsLength);
    file_.integer(contentLength);
    file_ << "\nendobj\n";
    const std::string resources = writeResources();
    beginObject(kCatalog);
    file_ << "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    beginObject(kPages);
    file_ << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
    beginObject(kPage);
    file_ << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    file_.number(toPoints(size_.widthPx), kFineDecimals);
    file_ << " ";
    file_.number(toPoints(size_.heightPx), kFineDecimals);
    file_ << "] /Resources " << resources << " /Contents 4 0 R >>\nendobj\n";
    writeCrossReferences();
    return file_.flush();
  }

 private:
  struct SymbolForm {
    FlatPath shape;
    double widestStroke = 0;
  };

  void beginObject(uint64_t number) {
    if (number >= offsets_.size()) offsets_.resize(number + 1);
    offsets_[number] = file_.size();
    file_.integer(number);
    file_ << " 0 obj\n";
  }

  void point(PixelPoint p, std::string_view op) {
    content_.number(p.x, kCoordinateDecimals);
    content_ << " ";
    content_.number(p.y, kCoordinateDecimals);
    content_ << op;
  }

  void finePoint(PixelPoint p, std::string_view op) {
    content_.number(p.x, kFineDecimals);
    content_ << " ";
    content_.number(p.y, kFineDecimals);
    content_ << op;
  }

  void pathData(const FlatPath& path) {
    data_.clear();
    appendPathData(data_, path, kCoordinateDecimals);
    content_ << data_;
  }

  void colour(const StraightColour& c, std::string_view op) {
    for (const uint8_t v : {c.r, c.g, c.b}) {
      content_.number(v / 255.0, kFineDecimals);
      content_ << " ";
    }
    content_ << op;
  }

  // Strokes and fills share one opacity state: the document's is set whenever it changes.
  void setOpacity(uint8_t alpha) {
    if (alpha == opacity_) return;
    opacities_.insert(alpha);
    content_ << "/A";
    content_.integer(alpha);
    content_ << " gs\n";
    opacity_ = alpha;
  }

  void setStroke(const StrokeStyle& style) {
    const StraightColour c = straightColour(style.colour);
    setOpacity(c.alpha);
    if (!strokeColour_ || strokeColour_->r != c.r || strokeColour_->g != c.g ||
        strokeColour_->b != c.b) {
      colour(c, "RG\n");
      strokeColour_ = c;
    }
    if (lineWidth_ != style.width) {
      content_.number(style.width, kFineDecimals);
      content_ << " w\n";
      lineWidth_ = style.width;
    }
    if (dashes_ != style.dashes || dashOffset_ != style.dashOffset) {
      content_ << "[";
      for (size_t i = 0; i < style.dashes.size(); ++i) {
        if (i > 0) content_ << " ";
        content_.number(style.dashes[i], kFineDecimals);
      }
      content_ << "] ";
      content_.number(style.dashOffset, kFineDecimals);
      content_ << " d\n";
      dashes_ = style.dashes;
      dashOffset_ = style.dashOffset;
    }
  }

  void setFill(Colour colour) {
    const StraightColour c = straightColour(colour);
    setOpacity(c.alpha);
    if (!fillColour_ || fillColour_->r != c.r || fillColour_->g != c.g || fillColour_->b != c.b) {
      this->colour(c, "rg\n");
      fillColour_ = c;
    }
  }

  /// The symbols' forms and the opacities' states as objects; their names as the page's
  /// resource dictionary.
  std::string writeResources() {
    std::string forms, states;
    uint64_t number = kContentsLength + 1;
    for (size_t id = 0; id < forms_.size(); ++id) {
      if (!forms_[id]) continue;
      forms += " /S" + std::to_string(id) + " " + std::to_string(number) + " 0 R";
      writeSymbolForm(number++, *forms_[id]);
    }
    for (const uint8_t alpha : opacities_) {
      states += " /A" + std::to_string(alpha) + " " + std::to_string(number) + " 0 R";
      beginObject(number++);
      file_ << "<< /Type /ExtGState /CA ";
      file_.number(alpha / 255.0, kFineDecimals);
      file_ << " /ca ";
      file_.number(alpha / 255.0, kFineDecimals);
      file_ << " >>\nendobj\n";
    }
    std::string resources = "<<";
    if (!forms.empty()) resources += " /XObject <<" + forms + " >>";
    if (!states.empty()) resources += " /ExtGState <<" + states + " >>";
    return resources + " >>";
  }

  // The form's box holds the shape and the widest stroke drawn with it (a form is clipped to
  // its box).
  void writeSymbolForm(uint64_t number, const SymbolForm& form) {
    std::string path;
    appendPathData(path, form.shape, kFineDecimals);
    path += "S\n";
    double reach = form.widestStroke;
    for (const PixelPoint& p : form.shape.points) {
      reach =
          std::max({reach, std::abs(p.x) + form.widestStroke, std::abs(p.y) + form.widestStroke});
    }
    beginObject(number);
    file_ << "<< /Type /XObject /Subtype /Form /BBox [";
    const double r = std::ceil(reach) + 1;
    file_.number(-r, 0);
    file_ << " ";
    file_.number(-r, 0);
    file_ << " ";
    file_.number(r, 0);
    file_ << " ";
    file_.number(r, 0);
    file_ << "] /Length ";
    file_.integer(path.size());
    file_ << " >>\nstream\n" << path << "endstream\nendobj\n";
  }

  void writeCrossReferences() {
    const uint64_t start = file_.size();
    file_ << "xref\n0 ";
    file_.integer(offsets_.size());
    file_ << "\n0000000000 65535 f \n";
    for (size_t number = 1; number < offsets_.size(); ++number) {
      std::array<char, 32> digits;
      const std::to_chars_result r =
          std::to_chars(digits.data(), digits.data() + digits.size(), offsets_[number]);
      const auto length = static_cast<size_t>(r.ptr - digits.data());
      file_ << std::string(length < 10 ? 10 - length : 0, '0')
            << std::string_view(digits.data(), length) << " 00000 n \n";
    }
    file_ << "trailer\n<< /Size ";
    file_.integer(offsets_.size());
    file_ << " /Root 1 0 R >>\nstartxref\n";
    file_.integer(start);
    file_ << "\n%%EOF\n";
  }

  CanvasSize size_;
  DocumentOutput file_;
  DeflateStream deflater_;
  DocumentOutput content_;
  Status started_ = success();
  uint64_t contentStart_ = 0;
  std::vector<uint64_t> offsets_;
  std::vector<std::optional<SymbolForm>> forms_;
  std::string data_;  ///< scratch
  std::set<uint8_t> opacities_;
  uint8_t opacity_ = 255;
  std::optional<StraightColour> strokeColour_, fillColour_;
  double lineWidth_ = 1;  // the document's initial state: 1 unit wide, solid
  std::vector<double> dashes_;
  double dashOffset_ = 0;
};

}  // namespace

std::unique_ptr<VectorWriter> pdfWriter(const CanvasSize& size, ByteSink sink) {
  return std::make_unique<PdfWriter>(size, std::move(sink));
}
