#include "chart/canvas/vector_canvas.h"

#include <cmath>
#include <utility>

#include "chart/canvas/path_dashing.h"
#include "chart/canvas/ring_outline.h"

namespace {

bool isIdentity(const Rotation& r) { return r.xx == 1 && r.xy == 0 && r.yx == 0 && r.yy == 1; }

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

const RingSymbol* VectorCanvas::ringSymbol(const Path& path) {
  if (!isRingPath(path) || !isIdentity(state.rotation)) return nullptr;
  const PathElement& move = path.elements[0];
  const PathElement& arc = path.elements[1];
  // The ring must start on its arc, so that its centre alone places it.
  if (!(move.x == arc.x + arc.radius * std::cos(arc.start) &&
        move.y == arc.y + arc.radius * std::sin(arc.start))) {
    return nullptr;
  }
  const auto key = std::tuple(arc.radius, arc.start, arc.sweep);
  if (const auto found = rings_.find(key); found != rings_.end()) return &found->second;
  const PixelMapping mapping = pixelMapping(*this);
  flattenPath(path, mapping, flat_, arcAngles_);
  const PixelPoint centre = mapPoint(mapping, arc.x, arc.y);
  if (flat_.subpaths.size() != 1 || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
    return nullptr;
  }
  RingSymbol symbol{rings_.size(), {}};
  for (const PixelPoint& p : flat_.points) {
    symbol.points.push_back({p.x - centre.x, p.y - centre.y});
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return nullptr;
  }
  return &rings_.emplace(key, std::move(symbol)).first->second;
}

void VectorCanvas::strokePath(const Path& path) {
  const StrokeStyle style = strokeStyle();
  if (const RingSymbol* ring = ringSymbol(path)) {
    const PathElement& arc = path.elements[1];
    writer_->strokeRing(*ring, mapPoint(pixelMapping(*this), arc.x, arc.y), style);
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
