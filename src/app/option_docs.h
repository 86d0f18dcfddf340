#pragma once
// The options as the documents list them, made from the options table: the manual page's
// OPTIONS entries, the README's table and the bash completion's words. Each document keeps its
// part between two marker lines, and only that part is made anew.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/option_table.h"
#include "error.h"

/// The part of one document that is made from the table.
struct GeneratedPart {
  std::string path;   ///< relative to the source tree
  std::string begin;  ///< the line above the part
  std::string end;    ///< the line below it
  std::string text;   ///< the part, whole lines
};

/// The parts of the manual page, the README and the bash completion.
std::vector<GeneratedPart> optionDocuments(std::span<const OptionEntry> options,
                                           std::span<const std::string_view> windowUnits);

/// The manual markup of `OptionEntry::manual` as roff text lines.
std::string roffText(std::string_view markup);

/// The document with the lines between the part's marker lines replaced by its text; a
/// failure names the marker that is missing.
Result<std::string> withPart(std::string_view document, const GeneratedPart& part);
