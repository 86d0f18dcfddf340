// TrueType parsing of arbitrary bytes, then measuring texts with the font when it parses: a
// parse either refuses the font with one of its messages or gives a font that every lookup
// can use without reading outside the file.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/fonts/font_face.h"
#include "chart/fonts/text_metrics.h"
#include "chart/fonts/truetype_font.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<TrueTypeFont> parsed = parseTrueType(std::vector<uint8_t>(data, data + size));
  if (!parsed) {
    check(isTrueTypeMessage(parsed.error().text), "a refusal is one parser message");
    return 0;
  }
  check(parsed->unitsPerEm != 0, "a parsed font has an em size");
  auto font = std::make_shared<const TrueTypeFont>(std::move(parsed).value());
  FontFace face{"Times-Roman", 12, font};

  FaceMetrics metrics = faceMetrics(face);
  check(std::isfinite(metrics.ascent) && std::isfinite(metrics.descent) &&
            std::isfinite(metrics.lineHeight),
        "finite face metrics");
  for (std::string_view text : kSampleTexts) {
    check(std::isfinite(textWidth(face, text)), "finite text width");
    check(std::isfinite(blockWidth(face, text)) && std::isfinite(blockHeight(face, text)),
          "finite block size");
  }

  // Lookups past what the texts reach: code points at the edges of the ranges a map can
  // cover, every glyph's advance, and the kerning of neighbouring glyphs.
  for (char32_t c : {0x0U, 0x7FU, 0xFFFEU, 0xFFFFU, 0x10000U, 0x10FFFFU, 0x110000U, 0xFFFFFFFFU})
    (void)glyphIndex(*font, c);
  unsigned glyphs = std::min<unsigned>(font->numGlyphs + 1u, 4096u);
  for (unsigned g = 0; g < glyphs; ++g) {
    auto glyph = static_cast<uint16_t>(g);
    (void)advanceWidth(*font, glyph);
    (void)kerning(*font, glyph, static_cast<uint16_t>(g + 1));
  }
  (void)advanceWidth(*font, 0xFFFF);
  (void)kerning(*font, 0xFFFF, 0xFFFF);
  return 0;
}
