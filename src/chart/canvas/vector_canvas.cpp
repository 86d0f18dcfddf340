#include "chart/canvas/vector_canvas.h"

#include <cmath>
#include <utility>

#include "chart/canvas/path_dashing.h"

namespace {

/// Paths of at most this many elements may become symbols: markers and tick marks have a few.
constexpr size_t kMaxSymbolElements = 64;
/// Shapes remembered at most; later ones are drawn as paths, each where it lies.
constexpr size_t kMaxShapes = 4096;
/// Relative coordinates are keyed to a millionth of a point: a shape drawn at another place
/// differs from itself in the last bits of its coordinates, and by far less than that.
constexpr double kKeyScale = 1e6;

/// Leaves out the subpaths with a point that is not a finite number: no document can say
/// where it lies, and the raster canvas draws nothing of such a shape either.
void keepFiniteSubpaths(FlatPath& flat) {
  size_t kept = 0;
  for (const FlatPath::Range& s : flat.subpaths) {
    bool finite = true;
    for (size_t i = s.begin; i < s.end && finite; ++i) {
      finite = std::isfinite(flat.points[i].x) && std::isfinite(flat.points[i].y);
    }
    if (finite) flat.subpaths[kept++] = s;
  }
  flat.subpaths.resize(kept);
}

}  // namespace

VectorCanvas::VectorCanvas(const CanvasSize& size, std::unique_ptr<VectorWriter> writer)
    : Canvas(size), writer_(std::move(writer)) {}

Status VectorCanvas::finish() { return writer_->finish(); }

// Dashed as the raster canvas dashes: the same patterns draw solid lines, and the offset is
// taken into the pattern's period (twice its lengths for an odd count), as a document's dash
// phase must lie.
StrokeStyle VectorCanvas::strokeStyle() const {
  StrokeStyle style{currentColour(*this), toPixels(state.lineWidth), {}, 0};
  if (!drawsDashes(state.dashPattern) || !std::isfinite(state.dashOffset)) return style;
  double period = 0;
  for (const double dash : state.dashPattern) {
    style.dashes.push_back(toPixels(dash));
    period += style.dashes.back();
  }
  if (style.dashes.size() % 2 == 1) period *= 2;
  style.dashOffset = std::fmod(toPixels(state.dashOffset), period);
  if (style.dashOffset < 0) style.dashOffset += period;
  return style;
}

const Symbol* VectorCanvas::symbolOf(const Path& path) {
  const std::vector<PathElement>& elements = path.elements;
  if (elements.empty() || elements.size() > kMaxSymbolElements ||
      elements[0].kind != PathElement::Kind::move || !isIdentity(state.rotation)) {
    return nullptr;
  }
  const PathElement& first = elements[0];
  key_.clear();
  for (const PathElement& e : elements) {
    key_.push_back(static_cast<double>(e.kind));
    if (e.kind == PathElement::Kind::close) continue;
    key_.push_back(std::round((e.x - first.x) * kKeyScale));
    key_.push_back(std::round((e.y - first.y) * kKeyScale));
    if (e.kind == PathElement::Kind::arc) key_.insert(key_.end(), {e.radius, e.start, e.sweep});
  }
  for (const double v : key_) {
    if (!std::isfinite(v)) return nullptr;  // keys must compare, and such a path has no shape
  }
  // The markers of a series come one after another in one shape.
  if (lastSymbol_ != nullptr && key_ == lastKey_) return lastSymbol_;
  const auto found = shapes_.find(key_);
  if (found == shapes_.end()) {
    if (shapes_.size() < kMaxShapes) shapes_.emplace(key_, std::nullopt);  // seen once
    return nullptr;
  }
  if (found->second) return remember(&*found->second);
  // Seen a second time: its symbol, from this path.
  const PixelMapping mapping = pixelMapping(*this);
  flattenPath(path, mapping, flat_, arcAngles_);
  keepFiniteSubpaths(flat_);
  const PixelPoint at = mapPoint(mapping, first.x, first.y);
  if (flat_.subpaths.empty() || !std::isfinite(at.x) || !std::isfinite(at.y)) return nullptr;
  Symbol& symbol = found->second.emplace(Symbol{symbols_++, flat_});
  for (PixelPoint& p : symbol.shape.points) p = {p.x - at.x, p.y - at.y};
  return remember(&symbol);
}

const Symbol* VectorCanvas::remember(const Symbol* symbol) {
  lastKey_ = key_;
  lastSymbol_ = symbol;
  return symbol;
}

void VectorCanvas::strokePath(const Path& path) {
  const StrokeStyle style = strokeStyle();
  if (const Symbol* symbol = symbolOf(path)) {
    const PathElement& first = path.elements[0];
    writer_->strokeSymbol(*symbol, mapPoint(pixelMapping(*this), first.x, first.y), style);
    return;
  }
  flattenPath(path, pixelMapping(*this), flat_, arcAngles_);
  keepFiniteSubpaths(flat_);
  if (!flat_.subpaths.empty()) writer_->stroke(flat_, style);
}

void VectorCanvas::strokePoints(size_t count, const PointAt& pointAt) {
  if (count < 2) return;
  const PixelMapping mapping = pixelMapping(*this);
  writer_->strokePolyline(
      count,
      [&](size_t i) {
        const PathPoint p = pointAt(i);
        return mapPoint(mapping, p.x, p.y);
      },
      strokeStyle());
}

void VectorCanvas::fillPath(const Path& path) {
  flattenPath(path, pixelMapping(*this), flat_, arcAngles_);
  keepFiniteSubpaths(flat_);
  if (!flat_.subpaths.empty()) writer_->fill(flat_, currentColour(*this));
}

const GlyphShape& VectorCanvas::glyphShape(const FontFace& face, uint16_t glyph,
                                           const GlyphOutline& outline) {
  const auto key = std::tuple(face.font.get(), face.size, glyph);
  if (const auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;
  GlyphShape shape{glyphs_.size(), {}};
  const std::vector<ContourPoint> points = glyphPoints(*face.font, face.size, outline, 0);
  uint32_t begin = 0;
  for (const uint32_t end : outline.contourEnds) {
    if (end > begin) shape.contours.emplace_back(points.begin() + begin, points.begin() + end);
    begin = end;
  }
  return glyphs_.emplace(key, std::move(shape)).first->second;
}

std::optional<Error> VectorCanvas::fillText(const FontFace& face, double x, double y,
                                            std::string_view text) {
  const PixelMapping mapping = pixelMapping(*this);
  TextRun run{text, mapPoint(mapping, x, y), mapping.rotation, {}};
  std::optional<Error> failure = layOutText(
      *face.font, face.size, text, [&](uint16_t glyph, const GlyphOutline& outline, double pen) {
        const GlyphShape& shape = glyphShape(face, glyph, outline);
        if (!shape.contours.empty()) run.glyphs.push_back({&shape, pen});
      });
  const bool finite = std::isfinite(run.origin.x) && std::isfinite(run.origin.y);
  if (!run.glyphs.empty() && finite) writer_->fillText(run, currentColour(*this));
  return failure;
}
