#pragma once
// A file's format told by the end of its name: a table of name endings ("suffixes") and the
// format each stands for, shared by every file that the run writes in a format of its choice.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lower_case.h"

template <class Format>
struct FormatSuffix {
  std::string_view suffix;  ///< in lower case, with its dot: ".png"
  Format format;
};

/// The format of the first suffix that the name ends in, letters in any case (".PNG" too); a
/// name that is the suffix alone (".png") ends in it as well. Nothing when it ends in none.
template <class Format>
std::optional<Format> formatOfName(std::string_view name,
                                   std::span<const FormatSuffix<Format>> table) {
  const std::string lower = lowerCase(std::string(name));
  for (const FormatSuffix<Format>& entry : table) {
    if (std::string_view(lower).ends_with(entry.suffix)) return entry.format;
  }
  return std::nullopt;
}

/// The table's suffixes as a message names them: ".png", ".png or .svg", ".png, .svg or .pdf".
template <class Format>
std::string suffixList(std::span<const FormatSuffix<Format>> table) {
  std::string list;
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0) list += i + 1 == table.size() ? " or " : ", ";
    list += table[i].suffix;
  }
  return list;
}
