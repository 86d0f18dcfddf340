#include "chart/canvas/path_flattening.h"

#include <cmath>
#include <optional>
#include <utility>

namespace {

/// The angles of an arc: the start, start + k * step while short of the end by more than a
/// quarter step (k = 1, 2, ...: multiplied, not summed), and the end.
void arcAngles(const PathElement& e, ArcAngles& angles) {
  if (angles.valid && angles.radius == e.radius && angles.start == e.start &&
      angles.sweep == e.sweep) {
    return;
  }
  angles.cosines.clear();
  angles.sines.clear();
  const auto add = [&angles](double angle) {
    angles.cosines.push_back(std::cos(angle));
    angles.sines.push_back(std::sin(angle));
  };
  add(e.start);
  const double radiusPx = toPixels(e.radius);
  double step = 2 * std::acos(radiusPx / (radiusPx + 1.0 / 8));
  if (e.sweep < 0) step = -step;
  if (!(std::abs(e.sweep / step) <= kMaxArcSegments)) step = e.sweep / kMaxArcSegments;
  const double end = e.start + e.sweep;
  for (int k = 1; k <= kMaxArcSegments; ++k) {
    const double angle = e.start + k * step;
    const bool shortOfEnd = step > 0 ? angle < end - step / 4 : angle > end - step / 4;
    if (!shortOfEnd) break;
    add(angle);
  }
  add(end);
  // NaN parameters never compare equal, so such an arc is simply computed again next time.
  angles.radius = e.radius;
  angles.start = e.start;
  angles.sweep = e.sweep;
  angles.valid = true;
}

struct Flattener {
  const PixelMapping& mapping;
  FlatPath& out;
  ArcAngles& angles;
  bool open = false;                     // the last subpath still takes segments
  std::optional<PixelPoint> afterClose;  // where a closed subpath left the current point

  void moveTo(PixelPoint p) {
    if (open) out.subpaths.back().end = out.points.size();
    out.subpaths.push_back({out.points.size(), 0, false});
    out.points.push_back(p);
    open = true;
  }

  // A segment goes to the open subpath, or to a new one from the current point (the start of
  // the subpath just closed); with no point yet, the point starts the first subpath.
  void lineTo(PixelPoint p) {
    if (!open) {
      if (!afterClose) return moveTo(p);
      moveTo(*afterClose);
    }
    out.points.push_back(p);
  }

  void arc(const PathElement& e) {
    arcAngles(e, angles);
    const size_t n = angles.cosines.size();
    for (size_t i = 0; i < n; ++i) {
      // The start is reached by a segment (or a move); the rest continue the subpath.
      const PixelPoint p =
          mapPoint(mapping, e.x + e.radius * angles.cosines[i], e.y + e.radius * angles.sines[i]);
      if (i == 0) {
        lineTo(p);
      } else {
        out.points.push_back(p);
      }
    }
  }

  void close() {
    if (!open) return;
    FlatPath::Range& s = out.subpaths.back();
    s.end = out.points.size();
    s.closed = true;
    afterClose = out.points[s.begin];
    open = false;
  }

  void finish() {
    if (open) out.subpaths.back().end = out.points.size();
  }
};

}  // namespace

void flattenPath(const Path& path, const PixelMapping& mapping, FlatPath& out, ArcAngles& angles) {
  out.points.clear();
  out.subpaths.clear();
  Flattener f{mapping, out, angles, false, std::nullopt};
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
  f.finish();
}

std::vector<Subpath> flattenPath(const Path& path, const PixelMapping& mapping) {
  FlatPath flat;
  ArcAngles angles;
  flattenPath(path, mapping, flat, angles);
  std::vector<Subpath> subpaths;
  for (const FlatPath::Range& r : flat.subpaths) {
    subpaths.push_back({{flat.points.begin() + static_cast<std::ptrdiff_t>(r.begin),
                         flat.points.begin() + static_cast<std::ptrdiff_t>(r.end)},
                        r.closed});
  }
  return subpaths;
}
