// Implementation notes: "loca" gives each glyph a byte range of "glyf"; every read below is
// confined to that range, so a glyph whose fields run past its data is refused rather than read
// from the next glyph or from beyond the font. A composite glyph is assembled depth first: each
// component is loaded whole (its own components already placed), then mapped by the
// component's 2x2 matrix and offset, all in font units.

#include "chart/fonts/glyph_outline.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chart/fonts/font_bytes.h"
#include "chart/fonts/truetype_error.h"

namespace {

constexpr size_t kGlyphHeaderSize = 10;  // numberOfContours, then the bounding box
constexpr int kMaxCompositeDepth = 31;
// A glyph's points are numbered in 16 bits. Composites whose components repeat each other
// could otherwise multiply their work and points with every level.
constexpr size_t kMaxAssembledPoints = 0x10000;
constexpr size_t kMaxComponentLoads = 0xFFFF;
// Drawing a glyph costs about one cell of the canvas for each pixel its edges pass through.
// Around all their contours, the glyphs of 747 Debian fonts measure at most 73 ems; a font
// whose composites repeat a contour spanning the canvas 32,768 times would take a fifth of a
// second a glyph. The limit lies far above the first and far below the second.
constexpr double kMaxOutlineEms = 1024;

// Simple glyph point flags.
constexpr uint8_t kOnCurve = 0x01;
constexpr uint8_t kXShort = 0x02;
constexpr uint8_t kYShort = 0x04;
constexpr uint8_t kRepeat = 0x08;
constexpr uint8_t kXSameOrPositive = 0x10;
constexpr uint8_t kYSameOrPositive = 0x20;

// Composite glyph component flags.
constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kArgsAreXyValues = 0x0002;
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXyScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;

/// The glyph's data inside "glyf", as the two "loca" entries that bound it say.
Result<FontBytes> glyphData(const TrueTypeFont& font, uint16_t glyph) {
  if (glyph >= font.numGlyphs) {
    return invalidTrueType("glyph index " + std::to_string(glyph) + " out of range");
  }
  FontBytes file = bytes(font);
  if (!holds(file, font.loca) || !holds(file, font.glyf)) {
    return invalidTrueType("glyph table outside the font data");
  }
  FontBytes loca = tableBytes(file, font.loca), glyf = tableBytes(file, font.glyf);

  std::optional<uint64_t> start, end;
  if (font.indexToLocFormat == 0) {  // offsets halved, in 16 bits
    uint64_t entry = uint64_t{glyph} * 2;
    if (auto first = readU16(loca, entry)) start = uint64_t{*first} * 2;
    if (auto next = readU16(loca, entry + 2)) end = uint64_t{*next} * 2;
  } else {
    uint64_t entry = uint64_t{glyph} * 4;
    start = readU32(loca, entry);
    end = readU32(loca, entry + 4);
  }
  if (!start || !end)
    return invalidTrueType("loca table too short for glyph " + std::to_string(glyph));
  if (*end < *start) {
    return invalidTrueType("decreasing loca offsets at glyph " + std::to_string(glyph));
  }
  if (*end > glyf.size()) {
    return invalidTrueType("glyph " + std::to_string(glyph) + " runs past the glyf table");
  }
  return glyf.subspan(static_cast<size_t>(*start), static_cast<size_t>(*end - *start));
}

/// Decodes the coordinate deltas of one axis into absolute positions.
void readCoordinates(FontCursor& cursor, std::span<const uint8_t> flags, uint8_t shortBit,
                     uint8_t sameOrPositiveBit, std::span<int32_t> out) {
  int32_t value = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    uint8_t flag = flags[i];
    if (flag & shortBit) {
      int32_t delta = cursor.u8();
      value += (flag & sameOrPositiveBit) ? delta : -delta;
    } else if (!(flag & sameOrPositiveBit)) {
      value += cursor.i16();
    }
    out[i] = value;
  }
}

Status loadSimple(FontCursor& cursor, int16_t contourCount, GlyphOutline& outline) {
  std::vector<uint32_t> ends;
  ends.reserve(static_cast<size_t>(contourCount));
  int32_t previousEnd = -1;
  for (int16_t i = 0; i < contourCount; ++i) {
    int32_t end = cursor.u16();
    if (cursor.overrun) return invalidTrueType("glyph contour ends run past the glyph data");
    if (end <= previousEnd) return invalidTrueType("glyph contour ends not increasing");
    previousEnd = end;
    ends.push_back(static_cast<uint32_t>(end) + 1);
  }
  size_t pointCount = ends.empty() ? 0 : ends.back();

  cursor.skip(cursor.u16());  // instructions: this outline is unhinted
  if (cursor.overrun) return invalidTrueType("glyph instructions run past the glyph data");

  std::vector<uint8_t> flags;
  flags.reserve(pointCount);
  while (flags.size() < pointCount) {
    uint8_t flag = cursor.u8();
    size_t count = 1;
    if (flag & kRepeat) count += cursor.u8();
    if (cursor.overrun) return invalidTrueType("glyph flags run past the glyph data");
    if (count > pointCount - flags.size())
      return invalidTrueType("glyph flags repeat past the last point");
    flags.insert(flags.end(), count, flag);
  }

  std::vector<int32_t> xs(pointCount), ys(pointCount);
  readCoordinates(cursor, flags, kXShort, kXSameOrPositive, xs);
  readCoordinates(cursor, flags, kYShort, kYSameOrPositive, ys);
  if (cursor.overrun) return invalidTrueType("glyph coordinates run past the glyph data");

  if (outline.points.size() + pointCount > kMaxAssembledPoints) {
    return invalidTrueType("glyph has too many points");
  }
  uint32_t base = static_cast<uint32_t>(outline.points.size());
  for (size_t i = 0; i < pointCount; ++i) {
    outline.points.push_back({double(xs[i]), double(ys[i]), (flags[i] & kOnCurve) != 0});
  }
  for (uint32_t end : ends) outline.contourEnds.push_back(base + end);
  return success();
}

/// A component's placement: x' = xx*x + xy*y + dx, y' = yx*x + yy*y + dy, in font units.
struct ComponentTransform {
  double xx = 1, yx = 0, xy = 0, yy = 1;
  double dx = 0, dy = 0;
};

double f2dot14(FontCursor& cursor) { return cursor.i16() / 16384.0; }

/// The length of the control polygons of the contours from `firstContour` on, in font units,
/// each step counted as |dx| + |dy|: no shorter than the edges that drawing them makes.
double contourLength(const GlyphOutline& outline, size_t firstContour = 0) {
  double length = 0;
  for (size_t contour = firstContour; contour < outline.contourEnds.size(); ++contour) {
    uint32_t begin = contour == 0 ? 0 : outline.contourEnds[contour - 1];
    uint32_t end = outline.contourEnds[contour];
    for (uint32_t i = begin; i < end; ++i) {
      const OutlinePoint& from = outline.points[i];
      const OutlinePoint& to = outline.points[i + 1 < end ? i + 1 : begin];
      length += std::abs(to.x - from.x) + std::abs(to.y - from.y);
    }
  }
  return length;
}

double maxOutlineLength(const TrueTypeFont& font) { return kMaxOutlineEms * font.unitsPerEm; }

Error excessiveLength() { return unsupportedTrueType("excessive glyph outline length"); }

struct Assembly {
  const TrueTypeFont& font;
  size_t componentLoads = 0;
};

Status loadGlyph(Assembly& assembly, uint16_t glyph, int depth, GlyphOutline& outline);

Status loadComposite(Assembly& assembly, FontCursor& cursor, int depth, GlyphOutline& outline) {
  // Each level is measured as it is assembled, so that components repeating a long contour are
  // refused before they multiply.
  double length = 0;
  uint16_t flags = 0;
  do {
    flags = cursor.u16();
    uint16_t component = cursor.u16();
    ComponentTransform t;
    if (flags & kArgsAreWords) {
      t.dx = cursor.i16();
      t.dy = cursor.i16();
    } else {
      t.dx = cursor.i8();
      t.dy = cursor.i8();
    }
    if (flags & kHaveScale) {
      t.xx = t.yy = f2dot14(cursor);
    } else if (flags & kHaveXyScale) {
      t.xx = f2dot14(cursor);
      t.yy = f2dot14(cursor);
    } else if (flags & kHaveTwoByTwo) {
      t.xx = f2dot14(cursor);
      t.yx = f2dot14(cursor);
      t.xy = f2dot14(cursor);
      t.yy = f2dot14(cursor);
    }
    if (cursor.overrun) return invalidTrueType("compound glyph component runs past the glyph data");
    if (!(flags & kArgsAreXyValues)) return unsupportedTrueType("compound glyph transform vector");
    if (depth >= kMaxCompositeDepth)
      return unsupportedTrueType("excessive compound glyph recursion");
    if (++assembly.componentLoads > kMaxComponentLoads) {
      return invalidTrueType("too many components in compound glyph");
    }

    size_t first = outline.points.size(), firstContour = outline.contourEnds.size();
    if (Status loaded = loadGlyph(assembly, component, depth + 1, outline); !loaded) {
      return loaded;
    }
    for (size_t i = first; i < outline.points.size(); ++i) {
      OutlinePoint& p = outline.points[i];
      double x = p.x, y = p.y;
      p.x = t.xx * x + t.xy * y + t.dx;
      p.y = t.yx * x + t.yy * y + t.dy;
    }
    length += contourLength(outline, firstContour);
    if (length > maxOutlineLength(assembly.font)) return excessiveLength();
  } while (flags & kMoreComponents);
  // Instructions after the last component serve hinting only.
  return success();
}

Status loadGlyph(Assembly& assembly, uint16_t glyph, int depth, GlyphOutline& outline) {
  Result<FontBytes> data = glyphData(assembly.font, glyph);
  if (!data) return data.error();
  if (data->empty()) return success();  // a glyph without contours, such as the space
  if (data->size() < kGlyphHeaderSize)
    return invalidTrueType("glyph header runs past the glyph data");

  FontCursor cursor{*data};
  int16_t contourCount = cursor.i16();
  cursor.skip(kGlyphHeaderSize - 2);  // the bounding box is recomputed by whoever needs it
  if (contourCount == 0) return success();
  if (contourCount > 0) return loadSimple(cursor, contourCount, outline);
  if (contourCount == -1) return loadComposite(assembly, cursor, depth, outline);
  return unsupportedTrueType("negative number of contours");
}

}  // namespace

Result<GlyphOutline> loadGlyphOutline(const TrueTypeFont& font, uint16_t glyph) {
  Assembly assembly{font};
  GlyphOutline outline;
  if (Status loaded = loadGlyph(assembly, glyph, 0, outline); !loaded) return loaded.error();
  if (contourLength(outline) > maxOutlineLength(font)) return excessiveLength();
  return outline;
}
