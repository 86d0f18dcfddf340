#include "app/option_docs.h"

#include <cctype>
#include <sstream>

namespace {

// Each part says where it comes from, in the comment syntax of its document.
constexpr std::string_view kMadeFrom =
    "The options, made from the table of src/app/command_line.cpp by make docs: edit the table.";
constexpr std::string_view kEndOfPart = "End of the options made from the table.";

constexpr size_t kRoffLineWidth = 80;

// --- The manual page ---------------------------------------------------------------------------

/// Text in roff, its backslashes written out. Literal text (a command, a file name) has minus
/// signs rather than hyphens and straight quotes; in prose '~' is the space that does not break.
std::string roffEscaped(std::string_view text, bool literal) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (literal && c == '-')
      out += "\\-";
    else if (literal && c == '\'')
      out += "\\(aq";
    else if (!literal && c == '~')
      out += "\\~";
    else
      out += c;
  }
  return out;
}

/// One sentence of markup in roff, on one line.
std::string roffSentence(std::string_view markup) {
  std::string out;
  while (!markup.empty()) {
    const char mark = markup[0];
    const size_t close = mark == '`' || mark == '*' ? markup.find(mark, 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
      const size_t next = markup.find_first_of("`*", 1);
      out += roffEscaped(markup.substr(0, next), false);
      markup.remove_prefix(next == std::string_view::npos ? markup.size() : next);
      continue;
    }
    const std::string_view inner = markup.substr(1, close - 1);
    out += (mark == '`' ? "\\fB" : "\\fI") + roffEscaped(inner, mark == '`');
    out += "\\fR";
    markup.remove_prefix(close + 1);
  }
  return out;
}

/// A line of roff text that no request can be taken for.
std::string roffTextLine(std::string_view line) {
  if (line.starts_with(".") || line.starts_with("'")) return "\\&" + std::string(line);
  return std::string(line);
}

/// Whether the roff text ends in '.', '!' or '?', font changes aside.
bool endsInPeriod(std::string_view text) {
  while (text.size() >= 3 && text[text.size() - 3] == '\\' && text[text.size() - 2] == 'f')
    text.remove_suffix(3);
  return !text.empty() && std::string_view(".!?").find(text.back()) != std::string_view::npos;
}

/// The line broken at blanks into lines of at most kRoffLineWidth where it can be.
std::string roffWrapped(std::string_view line) {
  std::string out;
  while (line.size() > kRoffLineWidth) {
    size_t blank = line.rfind(' ', kRoffLineWidth);
    if (blank == std::string_view::npos || blank == 0) blank = line.find(' ');
    if (blank == std::string_view::npos) break;
    out += roffTextLine(line.substr(0, blank));
    // Only a sentence's end ends a line of the markup: a period the wrapping leaves at the end
    // of a line ("vs.") is none, which "\&" tells roff.
    if (endsInPeriod(line.substr(0, blank))) out += "\\&";
    out += "\n";
    line.remove_prefix(blank + 1);
  }
  return out + roffTextLine(line) + "\n";
}

/// ".B \-\-zeros", ".B "\-q, \-\-quiet"" or ".BI "\-o, \-\-output " FILE".
std::string manualTag(const OptionEntry& entry) {
  const std::string names = roffEscaped(optionNames(entry), true);
  if (entry.valueName == nullptr || takesOptionalValue(entry)) {
    const std::string tag = names + (entry.valueName != nullptr ? entry.valueName : "");
    return tag.find(' ') == std::string::npos ? ".B " + tag : ".B \"" + tag + "\"";
  }
  return ".BI \"" + names + " \" " + entry.valueName;
}

std::string manualOptions(std::span<const OptionEntry> options) {
  std::string text;
  for (const OptionEntry& entry : options)
    text += ".TP\n" + manualTag(entry) + "\n" + roffText(entry.manual);
  return text;
}

// --- The README --------------------------------------------------------------------------------

/// Text in a Markdown table cell, shown as it stands.
std::string markdownText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\`*_<>|[]").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string readmeOptions(std::span<const OptionEntry> options) {
  std::string text = "| Option | Meaning |\n|---|---|\n";
  for (const OptionEntry& entry : options) {
    const std::string name = optionSynopsis(entry);
    std::string meaning = entry.help;
    for (char& c : meaning) {
      if (c == '\n') c = ' ';
    }
    text += "| `" + name + "` | " + markdownText(meaning) + " |\n";
  }
  return text;
}

// --- The bash completion -----------------------------------------------------------------------

/// "'[pP][nN][gG]'": a file extension in either case, as a pattern in single quotes.
std::string anyCasePattern(std::string_view extension) {
  std::string pattern;
  for (char c : extension) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u) != 0) {
      pattern.append("[").append(1, static_cast<char>(std::tolower(u)));
      pattern.append(1, static_cast<char>(std::toupper(u))).append("]");
    } else {
      pattern += c;
    }
  }
  return "'" + pattern + "'";
}

std::vector<std::string> words(const char* text) {
  std::vector<std::string> found;
  std::istringstream in(text != nullptr ? text : "");
  for (std::string word; in >> word;) found.push_back(word);
  return found;
}

/// The completion's command for the option's value (nothing for any text).
std::string valueCommand(const OptionEntry& entry, std::span<const std::string_view> units) {
  std::string command;
  const auto quotedList = [](const auto& list) {
    std::string joined;
    for (const auto& word : list) joined.append(joined.empty() ? "" : " ").append(word);
    return "'" + joined + "'";
  };
  switch (entry.completion) {
    case ValueCompletion::none:
      break;
    case ValueCompletion::words:
      command = "_ppm_words " + quotedList(words(entry.completionWords));
      break;
    case ValueCompletion::files:
      command = "_ppm_files";
      for (const std::string& extension : words(entry.completionWords))
        command.append(" ").append(anyCasePattern(extension));
      break;
    case ValueCompletion::threadCounts:
      command = "_ppm_thread_counts " + quotedList(words(entry.completionWords));
      break;
    case ValueCompletion::windowWidth:
      command =
          "_ppm_window_width " + quotedList(units) + " " + quotedList(words(entry.completionWords));
      break;
  }
  // A value that may only follow "=": "--spark always" names a log.
  if (takesOptionalValue(entry)) return "[[ -n $after_equals ]] && " + command;
  return command;
}

std::string completionOptions(std::span<const OptionEntry> options,
                              std::span<const std::string_view> units) {
  std::string all;
  // Options whose values complete alike share one branch, where the first of them stands.
  std::vector<std::pair<std::string, std::string>> branches;  // patterns, command
  for (const OptionEntry& entry : options) {
    all.append(all.empty() ? "" : " ");
    if (entry.shortName != '\0') all.append("-").append(1, entry.shortName).append(" ");
    all.append("--").append(entry.longName);
    if (entry.valueName == nullptr) continue;
    const std::string command = valueCommand(entry, units);
    std::string pattern = optionNames(entry);
    if (entry.shortName != '\0') pattern.replace(2, 1, " |");  // "-o, --output": "-o | --output"
    auto same = branches.begin();
    while (same != branches.end() && same->second != command) ++same;
    if (same == branches.end())
      branches.emplace_back(pattern, command);
    else
      same->first += " | " + pattern;
  }
  std::string text = "_ppm_options='" + all + "'\n" +
                     "# Completes the value of the option $1 into COMPREPLY; false when $1\n"
                     "# takes no value there.\n"
                     "_ppm_value() {\n"
                     "  case $1 in\n";
  for (const auto& [pattern, command] : branches)
    text += "    " + pattern + ")" + (command.empty() ? "" : " " + command) + " ;;\n";
  return text +
         "    *) return 1 ;;\n"
         "  esac\n"
         "}\n";
}

}  // namespace

std::string roffText(std::string_view markup) {
  std::string text;
  while (!markup.empty()) {
    const size_t end = markup.find('\n');
    text += roffWrapped(roffSentence(markup.substr(0, end)));
    markup.remove_prefix(end == std::string_view::npos ? markup.size() : end + 1);
  }
  return text;
}

std::vector<GeneratedPart> optionDocuments(std::span<const OptionEntry> options,
                                           std::span<const std::string_view> windowUnits) {
  const std::string madeFrom(kMadeFrom);
  const std::string endOfPart(kEndOfPart);
  return {
      {"docs/ppm.1", ".\\\" " + madeFrom, ".\\\" " + endOfPart, manualOptions(options)},
      {"README.md", "<!-- " + madeFrom + " -->", "<!-- " + endOfPart + " -->",
       readmeOptions(options)},
      {"packaging/ppm-completion.bash", "# " + madeFrom, "# " + endOfPart,
       completionOptions(options, windowUnits)},
  };
}

Result<std::string> withPart(std::string_view document, const GeneratedPart& part) {
  const auto lineAt = [&](const std::string& line, size_t from) {
    for (size_t at = document.find(line, from); at != std::string_view::npos;
         at = document.find(line, at + 1)) {
      const bool starts = at == 0 || document[at - 1] == '\n';
      const size_t after = at + line.size();
      if (starts && after < document.size() && document[after] == '\n') return at;
    }
    return std::string_view::npos;
  };
  const size_t begin = lineAt(part.begin, 0);
  if (begin == std::string_view::npos) return Error{part.path + ": no line " + part.begin};
  const size_t textStart = begin + part.begin.size() + 1;
  const size_t end = lineAt(part.end, textStart);
  if (end == std::string_view::npos) return Error{part.path + ": no line " + part.end};
  return std::string(document.substr(0, textStart)) + part.text + std::string(document.substr(end));
}
