/*
 * Opens font faces over a cache of loaded fonts. A request first looks up the name; on a miss it
 * locates, reads and parses the file, and stores the font before handing out a face. Each failing
 * step returns before the insertion, so a failed load leaves no entry and the next request tries
 * again.
 */
#include "chart/fonts/font_face.h"

#include <mutex>
#include <utility>

#include "chart/fonts/font_cache.h"
#include "chart/fonts/font_file.h"
#include "chart/fonts/font_search.h"

FontCache& fontCache() {
  // Built at the first call; the language makes this initialisation thread-safe.
  static FontCache cache;
  return cache;
}

std::shared_ptr<const TrueTypeFont> findCachedFont(FontCache& cache, const std::string& name) {
  std::shared_lock lock(cache.mutex);
  auto found = cache.fonts.find(name);
  return found == cache.fonts.end() ? nullptr : found->second;
}

void insertCachedFont(FontCache& cache, const std::string& name,
                      std::shared_ptr<const TrueTypeFont> font) {
  std::unique_lock lock(cache.mutex);
  // Replacing an entry leaves faces of the earlier font valid, since they share its ownership.
  cache.fonts[name] = std::move(font);
}

Result<FontFace> openFontFace(const std::string& name, double size, FontCache& cache,
                              const std::vector<std::string>& searchList) {
  if (std::shared_ptr<const TrueTypeFont> font = findCachedFont(cache, name))
    return FontFace{name, size, std::move(font)};

  Result<std::string> path = locateFontFile(name, searchList);
  if (!path) return path.error();
  Result<std::vector<uint8_t>> data = readFontFile(*path);
  if (!data) return data.error();
  Result<TrueTypeFont> parsed = parseTrueType(std::move(*data));
  if (!parsed) return Error{"Failed to parse font file: " + parsed.error().text};

  auto font = std::make_shared<const TrueTypeFont>(std::move(*parsed));
  insertCachedFont(cache, name, font);
  return FontFace{name, size, std::move(font)};
}

Result<FontFace> openFontFace(const std::string& name, double size) {
  return openFontFace(name, size, fontCache(), fontSearchList());
}
