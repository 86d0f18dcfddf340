#pragma once
// Font faces: a font name and a size over the shared loaded font, and how they are opened.

#include <memory>
#include <string>
#include <vector>

#include "chart/fonts/truetype_font.h"
#include "error.h"

/// A plain value: copying a face copies the reference to the loaded font, never the font.
struct FontFace {
  std::string name;
  double size = 0;  ///< points
  std::shared_ptr<const TrueTypeFont> font;
};

/// Opens a face of the named font, loading and caching the font file on first use. The error
/// text is one of the font messages ("Failed to locate a font file ...", ...).
Result<FontFace> openFontFace(const std::string& name, double size);

struct FontCache;

/// As above, with the given cache and search list in place of the process's own.
Result<FontFace> openFontFace(const std::string& name, double size, FontCache& cache,
                              const std::vector<std::string>& searchList);
