#include "chart/canvas/path_flattening.h"

#include <cmath>
#include <optional>
#include <utility>

namespace {

struct Flattener {
  const PixelMapping& mapping;
  std::vector<Subpath> subpaths;
  bool open = false;                     // the last subpath still takes segments
  std::optional<PixelPoint> afterClose;  // where a closed subpath left the current point

  // The subpath a segment is added to: the open one, or a new one from the current point
  // (the start of the subpath just closed); none when the path has no point yet.
  Subpath* current() {
    if (open) return &subpaths.back();
    if (!afterClose) return nullptr;
    subpaths.push_back({{*afterClose}, false});
    open = true;
    return &subpaths.back();
  }

  void moveTo(PixelPoint p) {
    subpaths.push_back({{p}, false});
    open = true;
  }

  void lineTo(PixelPoint p) {
    if (Subpath* s = current()) {
      s->points.push_back(p);
    } else {
      moveTo(p);
    }
  }

  void arc(const PathElement& e) {
    auto at = [&](double angle) {
      return mapPoint(mapping, e.x + e.radius * std::cos(angle), e.y + e.radius * std::sin(angle));
    };
    lineTo(at(e.start));
    const double radiusPx = toPixels(e.radius);
    double step = 2 * std::acos(radiusPx / (radiusPx + 1.0 / 8));
    if (e.sweep < 0) step = -step;
    if (!(std::abs(e.sweep / step) <= kMaxArcSegments)) step = e.sweep / kMaxArcSegments;
    const double end = e.start + e.sweep;
    Subpath& s = subpaths.back();
    for (int k = 1; k <= kMaxArcSegments; ++k) {
      const double angle = e.start + k * step;
      const bool shortOfEnd = step > 0 ? angle < end - step / 4 : angle > end - step / 4;
      if (!shortOfEnd) break;
      s.points.push_back(at(angle));
    }
    s.points.push_back(at(end));
  }

  void close() {
    if (!open) return;
    subpaths.back().closed = true;
    afterClose = subpaths.back().points.front();
    open = false;
  }
};

}  // namespace

std::vector<Subpath> flattenPath(const Path& path, const PixelMapping& mapping) {
  Flattener f{mapping, {}, false, std::nullopt};
  for (const PathElement& e : path.elements) {
    switch (e.kind) {
      case PathElement::Kind::move:
        f.moveTo(mapPoint(mapping, e.x, e.y));
        break;
      case PathElement::Kind::line:
        f.lineTo(mapPoint(mapping, e.x, e.y));
        break;
      case PathElement::Kind::arc:
        f.arc(e);
        break;
      case PathElement::Kind::close:
        f.close();
        break;
    }
  }
  return std::move(f.subpaths);
}
