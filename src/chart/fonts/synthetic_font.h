#pragma once
// Small fonts laid out byte by byte for tests: glyphs encoded the way font tools encode them,
// with the tables that outlines, character lookup, advances and kerning read.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "chart/fonts/truetype_font.h"

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  b.push_back(static_cast<uint8_t>(v & 0xFF));
}

inline void put32(Bytes& b, uint32_t v) {
  put16(b, static_cast<int>(v >> 16));
  put16(b, static_cast<int>(v & 0xFFFF));
}

struct Point {
  int x, y;
  bool on;
};
using Contour = std::vector<Point>;

/// Encodes a simple glyph compactly, the way font tools do: short and same-as-previous
/// coordinates where they fit, runs of equal flags folded with the repeat bit.
inline Bytes simpleGlyph(const std::vector<Contour>& contours) {
  Bytes b;
  put16(b, static_cast<int>(contours.size()));
  for (int i = 0; i < 4; ++i) put16(b, 0);  // bounding box, not read
  int end = -1;
  for (const Contour& c : contours) put16(b, end += static_cast<int>(c.size()));
  put16(b, 2);  // two bytes of instructions, to be skipped
  b.push_back(0xB0);
  b.push_back(0x01);

  Bytes flags, xs, ys;
  int px = 0, py = 0;
  auto axis = [](int delta, uint8_t shortBit, uint8_t sameBit, Bytes& out) -> uint8_t {
    if (delta == 0) return sameBit;
    if (std::abs(delta) < 256) {
      out.push_back(static_cast<uint8_t>(std::abs(delta)));
      return static_cast<uint8_t>(shortBit | (delta > 0 ? sameBit : 0));
    }
    put16(out, delta);
    return 0;
  };
  for (const Contour& c : contours) {
    for (const Point& p : c) {
      uint8_t flag = p.on ? 0x01 : 0x00;
      flag |= axis(p.x - px, 0x02, 0x10, xs);
      flag |= axis(p.y - py, 0x04, 0x20, ys);
      flags.push_back(flag);
      px = p.x;
      py = p.y;
    }
  }
  for (size_t i = 0; i < flags.size();) {
    size_t run = 1;
    while (i + run < flags.size() && flags[i + run] == flags[i] && run < 256) ++run;
    if (run > 1) {
      b.push_back(flags[i] | 0x08);
      b.push_back(static_cast<uint8_t>(run - 1));
    } else {
      b.push_back(flags[i]);
    }
    i += run;
  }
  b.insert(b.end(), xs.begin(), xs.end());
  b.insert(b.end(), ys.begin(), ys.end());
  return b;
}

inline constexpr uint16_t kWords = 0x0001, kXy = 0x0002, kScale = 0x0008, kMore = 0x0020,
                          kXyScale = 0x0040, kTwoByTwo = 0x0080;

struct Component {
  uint16_t flags;
  uint16_t glyph;
  int arg1 = 0, arg2 = 0;
  std::array<int, 4> scales = {};  // F2Dot14 raw values, as many as the flags call for
};

inline Bytes compositeGlyph(const std::vector<Component>& components) {
  Bytes b;
  put16(b, -1);
  for (int i = 0; i < 4; ++i) put16(b, 0);
  for (size_t i = 0; i < components.size(); ++i) {
    const Component& c = components[i];
    put16(b, c.flags | (i + 1 < components.size() ? kMore : 0));
    put16(b, c.glyph);
    if (c.flags & kWords) {
      put16(b, c.arg1);
      put16(b, c.arg2);
    } else {
      b.push_back(static_cast<uint8_t>(c.arg1));
      b.push_back(static_cast<uint8_t>(c.arg2));
    }
    int scaleCount = (c.flags & kScale)      ? 1
                     : (c.flags & kXyScale)  ? 2
                     : (c.flags & kTwoByTwo) ? 4
                                             : 0;
    for (int i = 0; i < scaleCount; ++i) put16(b, c.scales[i]);
  }
  return b;
}

struct KernPair {
  uint16_t left, right;
  int16_t value;
};

struct SyntheticFontDesign {
  std::vector<Bytes> glyphs;
  int16_t locaFormat = 1;
  uint16_t unitsPerEm = 2048;
  std::vector<uint16_t> advances = {};                         // by glyph; missing ones are 0
  std::vector<std::pair<char16_t, uint16_t>> characters = {};  // character, glyph; ascending
  std::vector<KernPair> kerning = {};                          // ascending by pair
};

/// The font's tables back to back after a few bytes of other data: "glyf", "loca", "hmtx"
/// (a long metric for every glyph), a format 4 character map of one segment per character,
/// and the kerning pairs.
inline TrueTypeFont syntheticFont(const SyntheticFontDesign& design) {
  TrueTypeFont font;
  Bytes& data = font.data;
  data = {0xDE, 0xAD, 0xBE, 0xEF};
  font.unitsPerEm = design.unitsPerEm;
  font.indexToLocFormat = design.locaFormat;
  font.numGlyphs = static_cast<uint16_t>(design.glyphs.size());
  auto place = [&](const Bytes& table) {
    TableSpan span{static_cast<uint32_t>(data.size()), static_cast<uint32_t>(table.size())};
    data.insert(data.end(), table.begin(), table.end());
    return span;
  };

  Bytes glyf, loca;
  auto entry = [&] {
    uint32_t offset = static_cast<uint32_t>(glyf.size());
    design.locaFormat == 0 ? put16(loca, static_cast<int>(offset / 2)) : put32(loca, offset);
  };
  for (const Bytes& g : design.glyphs) {
    entry();
    glyf.insert(glyf.end(), g.begin(), g.end());
    if (design.locaFormat == 0 && glyf.size() % 2) glyf.push_back(0);
  }
  entry();
  font.glyf = place(glyf);
  font.loca = place(loca);

  Bytes hmtx;
  for (size_t g = 0; g < design.glyphs.size(); ++g) {
    put16(hmtx, g < design.advances.size() ? design.advances[g] : 0);
    put16(hmtx, 0);  // left side bearing
  }
  font.numLongHorMetrics = font.numGlyphs;
  font.hmtx = place(hmtx);

  std::vector<std::pair<char16_t, uint16_t>> segments = design.characters;
  segments.push_back({0xFFFF, 0});
  int segCountX2 = static_cast<int>(2 * segments.size());
  Bytes cmap;
  put16(cmap, 4);
  put16(cmap, 16 + 4 * segCountX2);
  put16(cmap, 0);  // language
  put16(cmap, segCountX2);
  for (int i = 0; i < 3; ++i) put16(cmap, 0);  // search hints, not needed for bisection
  for (auto [c, g] : segments) put16(cmap, c);
  put16(cmap, 0);
  for (auto [c, g] : segments) put16(cmap, c);
  for (auto [c, g] : segments) put16(cmap, c == 0xFFFF ? 1 : (g - c) & 0xFFFF);
  for (size_t i = 0; i < segments.size(); ++i) put16(cmap, 0);
  font.cmapFormat = 4;
  font.cmapSubtable = place(cmap);

  Bytes pairs;
  for (const KernPair& k : design.kerning) {
    put16(pairs, k.left);
    put16(pairs, k.right);
    put16(pairs, k.value);
  }
  font.kernPairs = place(pairs);
  return font;
}
