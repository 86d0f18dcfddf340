/*
 * Turns font units into points for single lines and for blocks of text. A line's width is the sum
 * of its glyph advances and pair kerning, multiplied by the face size over the units per em. The
 * block functions cut the text at line feeds and build on the line width and the face metrics. The
 * face must hold a font.
 */
#include "chart/fonts/text_metrics.h"

#include <algorithm>
#include <cstdint>

#include "chart/fonts/utf8.h"

namespace {

/// Points per font unit.
double scale(const FontFace& face) { return face.size / face.font->unitsPerEm; }

// Only the view shrinks: "a\n\n" becomes "a", and "\n\n" becomes empty.
std::string_view withoutTrailingLineFeeds(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

}  // namespace

FaceMetrics faceMetrics(const FontFace& face) {
  const TrueTypeFont& font = *face.font;
  double s = scale(face);
  return {.ascent = font.yMax * s,
          .descent = font.yMin * s,
          .lineHeight = (int{font.yMax} - int{font.yMin}) * s};
}

double textWidth(const FontFace& face, std::string_view text) {
  const TrueTypeFont& font = *face.font;
  // Summed in whole font units and scaled once, so that a width does not depend on how the
  // text is split into glyphs.
  int64_t total = 0;
  // A flag, because glyph 0 is a real glyph and cannot mean "no previous one".
  bool first = true;
  uint16_t previous = 0;
  for (char32_t character : decodeUtf8(text)) {
    uint16_t glyph = glyphIndex(font, character);
    total += advanceWidth(font, glyph);
    if (!first) total += kerning(font, previous, glyph);
    first = false;
    previous = glyph;
  }
  return static_cast<double>(total) * scale(face);
}

int textLineCount(std::string_view text) {
  text = withoutTrailingLineFeeds(text);
  if (text.empty()) return 0;
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

double blockWidth(const FontFace& face, std::string_view text) {
  text = withoutTrailingLineFeeds(text);
  double widest = 0;
  while (!text.empty()) {
    size_t end = std::min(text.find('\n'), text.size());
    widest = std::max(widest, textWidth(face, text.substr(0, end)));
    // The last line has no line feed to skip, so the cut is capped at the text's end.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return widest;
}

double blockHeight(const FontFace& face, std::string_view text) {
  int lines = textLineCount(text);
  if (lines == 0) return 0;
  FaceMetrics metrics = faceMetrics(face);
  // The last line's descent is not included.
  return metrics.lineHeight * (lines - 1) + metrics.ascent;
}
