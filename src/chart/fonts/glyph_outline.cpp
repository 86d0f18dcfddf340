// Implementation notes: "loca" gives each glyph a byte range of "glyf"; every read below is
// confined to that range, so a glyph whose fields run past its data is refused rather than read
// from the next glyph or from beyond the font. A composite glyph is assembled depth first: each
// component is loaded whole (its own components already placed), then mapped by the
// component's 2x2 matrix and offset, all in font units.

#include "chart/fonts/glyph_outline.h"

#include <optional>
#include <span>
#include <string>

namespace {

constexpr size_t kGlyphHeaderSize = 10;  // numberOfContours, then the bounding box
constexpr int kMaxCompositeDepth = 31;
// A glyph's points are numbered in 16 bits. Composites whose components repeat each other
// could otherwise multiply their work and points with every level.
constexpr size_t kMaxAssembledPoints = 0x10000;
constexpr size_t kMaxComponentLoads = 0xFFFF;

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

Error invalid(const std::string& detail) {
  return Error{"truetype: invalid TrueType format: " + detail};
}

Error unsupported(const std::string& detail) {
  return Error{"truetype: unsupported TrueType feature: " + detail};
}

/// A bounds-checked cursor over one glyph's data. A read past the end leaves `overrun` set and
/// yields 0, so a parse can read a group of fields and check once.
struct Reader {
  std::span<const uint8_t> data;
  size_t pos = 0;
  bool overrun = false;

  bool has(size_t n) const { return n <= data.size() && pos <= data.size() - n; }
  uint8_t u8() {
    if (!has(1)) return fail();
    return data[pos++];
  }
  uint16_t u16() {
    if (!has(2)) return fail();
    uint16_t v = static_cast<uint16_t>(data[pos] << 8 | data[pos + 1]);
    pos += 2;
    return v;
  }
  int16_t s16() { return static_cast<int16_t>(u16()); }
  int8_t s8() { return static_cast<int8_t>(u8()); }
  void skip(size_t n) {
    if (!has(n)) {
      fail();
      return;
    }
    pos += n;
  }
  uint8_t fail() {
    overrun = true;
    pos = data.size();
    return 0;
  }
};

/// The file range of a table, or nothing when it does not lie inside the font data.
std::optional<std::span<const uint8_t>> tableBytes(const TrueTypeFont& font, TableSpan table) {
  std::span<const uint8_t> all = bytes(font);
  if (table.offset > all.size() || table.length > all.size() - table.offset) return std::nullopt;
  return all.subspan(table.offset, table.length);
}

/// The glyph's data inside "glyf", as the two "loca" entries that bound it say.
Result<std::span<const uint8_t>> glyphData(const TrueTypeFont& font, uint16_t glyph) {
  if (glyph >= font.numGlyphs) {
    return invalid("glyph index " + std::to_string(glyph) + " out of range");
  }
  auto loca = tableBytes(font, font.loca);
  auto glyf = tableBytes(font, font.glyf);
  if (!loca || !glyf) return invalid("glyph table outside the font data");

  size_t entrySize = font.indexToLocFormat == 0 ? 2 : 4;
  Reader reader{*loca, size_t{glyph} * entrySize};
  uint64_t start = 0, end = 0;
  if (entrySize == 2) {
    start = uint64_t{reader.u16()} * 2;
    end = uint64_t{reader.u16()} * 2;
  } else {
    start = reader.u16();
    start = start << 16 | reader.u16();
    end = reader.u16();
    end = end << 16 | reader.u16();
  }
  if (reader.overrun) return invalid("loca table too short for glyph " + std::to_string(glyph));
  if (end < start) return invalid("decreasing loca offsets at glyph " + std::to_string(glyph));
  if (end > glyf->size()) {
    return invalid("glyph " + std::to_string(glyph) + " runs past the glyf table");
  }
  return glyf->subspan(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

/// Decodes the coordinate deltas of one axis into absolute positions.
void readCoordinates(Reader& reader, std::span<const uint8_t> flags, uint8_t shortBit,
                     uint8_t sameOrPositiveBit, std::span<int32_t> out) {
  int32_t value = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    uint8_t flag = flags[i];
    if (flag & shortBit) {
      int32_t delta = reader.u8();
      value += (flag & sameOrPositiveBit) ? delta : -delta;
    } else if (!(flag & sameOrPositiveBit)) {
      value += reader.s16();
    }
    out[i] = value;
  }
}

Status loadSimple(Reader& reader, int16_t contourCount, GlyphOutline& outline) {
  std::vector<uint32_t> ends;
  ends.reserve(static_cast<size_t>(contourCount));
  int32_t previousEnd = -1;
  for (int16_t i = 0; i < contourCount; ++i) {
    int32_t end = reader.u16();
    if (reader.overrun) return invalid("glyph contour ends run past the glyph data");
    if (end <= previousEnd) return invalid("glyph contour ends not increasing");
    previousEnd = end;
    ends.push_back(static_cast<uint32_t>(end) + 1);
  }
  size_t pointCount = ends.empty() ? 0 : ends.back();

  reader.skip(reader.u16());  // instructions: this outline is unhinted
  if (reader.overrun) return invalid("glyph instructions run past the glyph data");

  std::vector<uint8_t> flags;
  flags.reserve(pointCount);
  while (flags.size() < pointCount) {
    uint8_t flag = reader.u8();
    size_t count = 1;
    if (flag & kRepeat) count += reader.u8();
    if (reader.overrun) return invalid("glyph flags run past the glyph data");
    if (count > pointCount - flags.size()) return invalid("glyph flags repeat past the last point");
    flags.insert(flags.end(), count, flag);
  }

  std::vector<int32_t> xs(pointCount), ys(pointCount);
  readCoordinates(reader, flags, kXShort, kXSameOrPositive, xs);
  readCoordinates(reader, flags, kYShort, kYSameOrPositive, ys);
  if (reader.overrun) return invalid("glyph coordinates run past the glyph data");

  if (outline.points.size() + pointCount > kMaxAssembledPoints) {
    return invalid("glyph has too many points");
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

double f2dot14(Reader& reader) { return reader.s16() / 16384.0; }

struct Assembly {
  const TrueTypeFont& font;
  size_t componentLoads = 0;
};

Status loadGlyph(Assembly& assembly, uint16_t glyph, int depth, GlyphOutline& outline);

Status loadComposite(Assembly& assembly, Reader& reader, int depth, GlyphOutline& outline) {
  uint16_t flags = 0;
  do {
    flags = reader.u16();
    uint16_t component = reader.u16();
    ComponentTransform t;
    if (flags & kArgsAreWords) {
      t.dx = reader.s16();
      t.dy = reader.s16();
    } else {
      t.dx = reader.s8();
      t.dy = reader.s8();
    }
    if (flags & kHaveScale) {
      t.xx = t.yy = f2dot14(reader);
    } else if (flags & kHaveXyScale) {
      t.xx = f2dot14(reader);
      t.yy = f2dot14(reader);
    } else if (flags & kHaveTwoByTwo) {
      t.xx = f2dot14(reader);
      t.yx = f2dot14(reader);
      t.xy = f2dot14(reader);
      t.yy = f2dot14(reader);
    }
    if (reader.overrun) return invalid("compound glyph component runs past the glyph data");
    if (!(flags & kArgsAreXyValues)) return unsupported("compound glyph transform vector");
    if (depth >= kMaxCompositeDepth) return unsupported("excessive compound glyph recursion");
    if (++assembly.componentLoads > kMaxComponentLoads) {
      return invalid("too many components in compound glyph");
    }

    size_t first = outline.points.size();
    if (Status loaded = loadGlyph(assembly, component, depth + 1, outline); !loaded) {
      return loaded;
    }
    for (size_t i = first; i < outline.points.size(); ++i) {
      OutlinePoint& p = outline.points[i];
      double x = p.x, y = p.y;
      p.x = t.xx * x + t.xy * y + t.dx;
      p.y = t.yx * x + t.yy * y + t.dy;
    }
  } while (flags & kMoreComponents);
  // Instructions after the last component serve hinting only.
  return success();
}

Status loadGlyph(Assembly& assembly, uint16_t glyph, int depth, GlyphOutline& outline) {
  Result<std::span<const uint8_t>> data = glyphData(assembly.font, glyph);
  if (!data) return data.error();
  if (data->empty()) return success();  // a glyph without contours, such as the space
  if (data->size() < kGlyphHeaderSize) return invalid("glyph header runs past the glyph data");

  Reader reader{*data};
  int16_t contourCount = reader.s16();
  reader.skip(kGlyphHeaderSize - 2);  // the bounding box is recomputed by whoever needs it
  if (contourCount == 0) return success();
  if (contourCount > 0) return loadSimple(reader, contourCount, outline);
  if (contourCount == -1) return loadComposite(assembly, reader, depth, outline);
  return unsupported("negative number of contours");
}

}  // namespace

Result<GlyphOutline> loadGlyphOutline(const TrueTypeFont& font, uint16_t glyph) {
  Assembly assembly{font};
  GlyphOutline outline;
  if (Status loaded = loadGlyph(assembly, glyph, 0, outline); !loaded) return loaded.error();
  return outline;
}
