#pragma once
// Where font files are found: the fixed table from font name to file name, and the list of
// directories searched, fixed once at start-up.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

struct FontNameRow {
  std::string_view fontName;
  std::string_view fileBaseName;  ///< the file is this name followed by ".ttf"
};

extern const std::array<FontNameRow, 12> fontNameTable;

/// The table's row for the font name, or null when it is not one of the twelve.
const FontNameRow* fontNameRow(std::string_view fontName);

/// The search list from the font-path variable's value (nullptr when unset) and the installed
/// font directory, when it exists: the variable's pieces, an empty one included, then the
/// installed directory; "./fonts" alone when both give nothing.
std::vector<std::string> buildFontSearchList(const char* fontPath,
                                             const std::optional<std::filesystem::path>& installed);

/// The tool's own font directory, judged from its executable: "fonts" beside it (a build tree),
/// else "../share/ppm/fonts" from it (an installation); nothing when neither is a directory.
std::optional<std::filesystem::path> installedFontDirectory(
    const std::filesystem::path& executable);

/// Fixes the process's search list; called once at start-up, before any font is opened.
void setFontSearchList(std::vector<std::string> directories);
const std::vector<std::string>& fontSearchList();

/// The joined path, normalised lexically: "." elements and repeated separators dropped, ".."
/// removing the element before it. An empty directory gives the bare file name.
std::string joinFontPath(std::string_view directory, std::string_view fileName);

/// The path of the font's file: the first joined path of the search list that exists. Fails
/// with the "Unknown font: " or "Failed to locate a font file " message.
Result<std::string> locateFontFile(std::string_view fontName,
                                   const std::vector<std::string>& searchList);
