#pragma once
// Measures of text set in a font face, in points, from the font's own tables.

#include <string_view>

#include "chart/fonts/font_face.h"

struct FaceMetrics {
  double ascent = 0;      ///< head yMax, scaled
  double descent = 0;     ///< head yMin, scaled: negative when glyphs reach below the baseline
  double lineHeight = 0;  ///< (yMax - yMin), scaled
};

FaceMetrics faceMetrics(const FontFace& face);
/// Width of one line; a line feed is measured like any other character.
double textWidth(const FontFace& face, std::string_view text);
/// Lines of a text, line feeds at its end not counted.
int textLineCount(std::string_view text);
double blockWidth(const FontFace& face, std::string_view text);
double blockHeight(const FontFace& face, std::string_view text);
