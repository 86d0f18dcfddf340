#pragma once
// The table of the command line's options: how each is parsed, what the help, the manual
// page, the README and the bash completion say of each option. The table itself, `kOptions`, is
// in command_line.cpp; every document is made from it.

#include <span>
#include <string>
#include <string_view>

#include "error.h"

struct Command;

/// What the bash completion offers for an option's value.
enum class ValueCompletion {
  none,          ///< nothing: the value is any text, or the option takes none
  words,         ///< the words of `completionWords`
  files,         ///< directories, and files with an extension of `completionWords` (any case)
  windowWidth,   ///< `completionWords`, or the typed count followed by each window unit
  threadCounts,  ///< `completionWords` and the number of processors
};

/// One option of the command line.
struct OptionEntry {
  const char* longName;
  char shortName;  ///< '\0': none
  /// nullptr: the option takes no value; "[=...]": a value that may follow after "=" (long
  /// options only); else the value's placeholder, in capitals.
  const char* valueName;
  /// The help's description, lines separated by '\n', with an example; the README's too.
  const char* help;
  /// The manual page's paragraph: sentences separated by '\n', `literal text` in backquotes
  /// (bold), *placeholders* between asterisks (italic), '~' a space that does not break.
  const char* manual;
  ValueCompletion completion;
  /// The words of `completion`, separated by blanks; nullptr: none.
  const char* completionWords;
  /// Applies the option (with its value, empty for one without); a bad value is the error.
  Status (*apply)(Command& command, std::string_view value);
};

/// Every option, in the order of the help.
std::span<const OptionEntry> optionTable();

inline bool takesValue(const OptionEntry& entry) { return entry.valueName != nullptr; }
inline bool takesOptionalValue(const OptionEntry& entry) {
  return takesValue(entry) && entry.valueName[0] == '[';
}

/// "-o, --output" or "--size".
inline std::string optionNames(const OptionEntry& entry) {
  std::string names;
  if (entry.shortName != '\0') names.append("-").append(1, entry.shortName).append(", ");
  return names.append("--").append(entry.longName);
}

/// The names and the value's placeholder: "-o, --output FILE", "--spark[=always]", "--zeros".
inline std::string optionSynopsis(const OptionEntry& entry) {
  std::string synopsis = optionNames(entry);
  if (takesValue(entry))
    synopsis.append(takesOptionalValue(entry) ? "" : " ").append(entry.valueName);
  return synopsis;
}
