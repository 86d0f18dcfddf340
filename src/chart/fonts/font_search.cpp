/*
 * Turns a font name into the path of a file on disk. The name is looked up in a fixed table,
 * ".ttf" is added to the base name found there, and the directories of a list are tried in order
 * until one holds that file. The list is built from a colon-separated value and an optional
 * installed directory, then kept in one process-wide variable. Locating a file works from the list
 * passed to it and does not read that variable.
 */
#include "chart/fonts/font_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

const std::array<FontNameRow, 12> fontNameTable = {{
    {"Courier", "NimbusMonL-Regu"},
    {"Courier-Bold", "NimbusMonL-Bold"},
    {"Courier-Oblique", "NimbusMonL-ReguObli"},
    {"Courier-BoldOblique", "NimbusMonL-BoldObli"},
    {"Helvetica", "NimbusSanL-Regu"},
    {"Helvetica-Bold", "NimbusSanL-Bold"},
    {"Helvetica-Oblique", "NimbusSanL-ReguItal"},
    {"Helvetica-BoldOblique", "NimbusSanL-BoldItal"},
    {"Times-Roman", "NimbusRomNo9L-Regu"},
    {"Times-Bold", "NimbusRomNo9L-Medi"},
    {"Times-Italic", "NimbusRomNo9L-ReguItal"},
    {"Times-BoldItalic", "NimbusRomNo9L-MediItal"},
}};

const FontNameRow* fontNameRow(std::string_view fontName) {
  // Whole names are compared, case included, so "helvetica" finds nothing.
  const auto* found = std::ranges::find(fontNameTable, fontName, &FontNameRow::fontName);
  return found == fontNameTable.end() ? nullptr : &*found;
}

namespace {

constexpr char kPathListSeparator = ':';
constexpr std::string_view kFallbackDirectory = "./fonts";

// Empty until set. fontSearchList returns a reference to this object, so a later set changes the
// list its holders see.
std::vector<std::string> processSearchList;

bool isDirectory(const std::filesystem::path& path) {
  // With an error code passed in, a failed lookup gives false instead of throwing.
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

/// Follows symbolic links; any kind of entry counts.
bool exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

std::vector<std::string> buildFontSearchList(
    const char* fontPath, const std::optional<std::filesystem::path>& installed) {
  std::vector<std::string> list;
  std::string_view value = fontPath == nullptr ? "" : fontPath;
  if (!value.empty()) {
    // An empty piece is kept: "a::b" gives "a", "" and "b", and "a:" gives "a" and "". At the last
    // piece `separator` is npos, which makes substr take the rest.
    while (true) {
      size_t separator = value.find(kPathListSeparator);
      list.emplace_back(value.substr(0, separator));
      if (separator == std::string_view::npos) break;
      value.remove_prefix(separator + 1);
    }
  }
  if (installed) list.push_back(installed->string());
  if (list.empty()) list.emplace_back(kFallbackDirectory);
  return list;
}

std::optional<std::filesystem::path> installedFontDirectory(
    const std::filesystem::path& executable) {
  std::filesystem::path directory = executable.parent_path();
  for (const std::filesystem::path& candidate :
       {directory / "fonts", directory / ".." / "share" / "ppm" / "fonts"}) {
    // For /opt/bin/tool the second candidate is /opt/bin/../share/ppm/fonts, returned as
    // /opt/share/ppm/fonts.
    if (isDirectory(candidate)) return candidate.lexically_normal();
  }
  return std::nullopt;
}

void setFontSearchList(std::vector<std::string> directories) {
  processSearchList = std::move(directories);
}

const std::vector<std::string>& fontSearchList() { return processSearchList; }

std::string joinFontPath(std::string_view directory, std::string_view fileName) {
  return (std::filesystem::path(directory) / fileName).lexically_normal().string();
}

Result<std::string> locateFontFile(std::string_view fontName,
                                   const std::vector<std::string>& searchList) {
  const FontNameRow* row = fontNameRow(fontName);
  if (row == nullptr) {
    std::string text = "Unknown font: " + std::string(fontName) + ".  Available fonts are:";
    for (const FontNameRow& candidate : fontNameTable) {
      text += ' ';
      text += candidate.fontName;
    }
    return Error{text};
  }
  std::string fileName = std::string(row->fileBaseName) + ".ttf";
  for (const std::string& directory : searchList) {
    std::string path = joinFontPath(directory, fileName);
    if (exists(path)) return path;
  }
  return Error{"Failed to locate a font file " + fileName + " for font name " +
               std::string(fontName)};
}
