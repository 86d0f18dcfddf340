#pragma once
// Loaded fonts by font name, kept until the process ends.

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "chart/fonts/truetype_font.h"

/// Lookups hold the lock shared, insertions exclusive; a font is loaded outside the lock, so two
/// first requests for one name may both load it and the later insertion wins.
struct FontCache {
  std::shared_mutex mutex;
  std::map<std::string, std::shared_ptr<const TrueTypeFont>, std::less<>> fonts;
};

/// The process's cache, which openFontFace(name, size) uses.
FontCache& fontCache();

/// The cached font of the name, or null.
std::shared_ptr<const TrueTypeFont> findCachedFont(FontCache& cache, const std::string& name);
void insertCachedFont(FontCache& cache, const std::string& name,
                      std::shared_ptr<const TrueTypeFont> font);
