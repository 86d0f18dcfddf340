// The manual page renders cleanly, and lists the same lines of standard output and exit
// statuses as the README: both documents are parsed and compared, so that a line added to one
// must be added to the other.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tool_process.h"

namespace {

using Texts = std::vector<std::string>;

std::string manualPage() { return readFile(sourceDirectory() / "docs" / "ppm.1"); }
std::string readme() { return readFile(sourceDirectory() / "README.md"); }

// --- The README: Markdown tables ---------------------------------------------------------------

Texts tableCells(const std::string& row) {
  Texts cells;
  std::istringstream in(row.substr(1));  // past the leading '|'
  for (std::string cell; std::getline(in, cell, '|');) {
    const size_t first = cell.find_first_not_of(' ');
    const size_t last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

/// The code spans of one text, in order.
Texts codeSpans(const std::string& text) {
  Texts spans;
  for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
    const size_t close = text.find('`', open + 1);
    if (close == std::string::npos) throw std::invalid_argument("unclosed code span: " + text);
    spans.push_back(text.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return spans;
}

/// The code spans in one column of the first table under the heading `heading` whose header
/// holds a cell starting with `column`, row by row; a cell without code spans is one text.
Texts readmeColumn(const std::string& heading, const std::string& column) {
  std::istringstream in(readme());
  std::string line;
  while (std::getline(in, line) && line != heading) {
  }
  while (std::getline(in, line) && !line.starts_with("## ")) {
    if (!line.starts_with("|")) continue;
    const Texts header = tableCells(line);
    size_t index = 0;
    while (index < header.size() && !header[index].starts_with(column)) ++index;
    if (index == header.size()) continue;
    std::getline(in, line);  // the |---| row
    Texts texts;
    while (std::getline(in, line) && line.starts_with("|")) {
      const Texts cells = tableCells(line);
      if (index >= cells.size()) throw std::invalid_argument("short table row: " + line);
      const Texts spans = codeSpans(cells[index]);
      if (spans.empty()) texts.push_back(cells[index]);
      texts.insert(texts.end(), spans.begin(), spans.end());
    }
    return texts;
  }
  throw std::invalid_argument("README.md: no table with column '" + column + "' under " + heading);
}

// --- The manual page: roff ---------------------------------------------------------------------

/// The words of a request line after its name; a double-quoted word may hold spaces.
Texts requestArguments(const std::string& rest) {
  Texts words;
  size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == ' ') {
      ++i;
      continue;
    }
    std::string word;
    if (rest[i] == '"') {
      for (++i; i < rest.size(); ++i) {
        if (rest[i] != '"') {
          word += rest[i];
        } else if (i + 1 < rest.size() && rest[i + 1] == '"') {
          word += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      while (i < rest.size() && rest[i] != ' ') word += rest[i++];
    }
    words.push_back(word);
  }
  return words;
}

/// Plain text of roff in font runs; italic text, the manual page's placeholders, comes out in
/// angle brackets as the README writes placeholders.
class PlainText {
 public:
  void append(const std::string& roff, char font) {
    setFont(font);
    for (size_t i = 0; i < roff.size(); ++i) {
      if (roff[i] != '\\') {
        text_ += roff[i];
        continue;
      }
      const std::string rest = roff.substr(i + 1);
      const auto take = [&](const std::string& escape, const std::string& replacement) {
        if (!rest.starts_with(escape)) return false;
        text_ += replacement;
        i += escape.size();
        return true;
      };
      if (rest.size() >= 2 && rest[0] == 'f' &&
          std::string("BIRP").find(rest[1]) != std::string::npos) {
        setFont(rest[1] == 'P' ? previous_ : rest[1]);
        i += 2;
      } else if (!(take("-", "-") || take("(aq", "'") || take("(dq", "\"") || take("e", "\\") ||
                   take("&", "") || take("~", " ") || take(" ", " "))) {
        throw std::invalid_argument("escape not known to this test: \\" + rest);
      }
    }
  }
  std::string finish() {
    setFont('R');
    return text_;
  }

 private:
  void setFont(char font) {
    if (font == 'B') font = 'R';  // bold and roman both stand for literal text
    if (font == font_) return;
    text_ += font == 'I' ? "<" : ">";
    previous_ = font_;
    font_ = font;
  }
  std::string text_;
  char font_ = 'R';
  char previous_ = 'R';
};

/// One line of roff as plain text: a font request (.B, .I, .BI, .IR, ...) or text.
std::string roffLineText(const std::string& line) {
  PlainText text;
  if (!line.starts_with(".")) {
    text.append(line, 'R');
    return text.finish();
  }
  const size_t space = line.find(' ');
  const std::string request = line.substr(1, space == std::string::npos ? space : space - 1);
  const Texts words = requestArguments(space == std::string::npos ? "" : line.substr(space + 1));
  if (request == "B" || request == "I") {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    text.append(joined, request[0]);
  } else if (request.size() == 2 && std::string("BIR").find(request[0]) != std::string::npos &&
             std::string("BIR").find(request[1]) != std::string::npos) {
    for (size_t i = 0; i < words.size(); ++i) text.append(words[i], request[i % 2]);
  } else {
    throw std::invalid_argument("a tag line that is not text or a font request: " + line);
  }
  return text.finish();
}

/// The tags of the tagged paragraphs (.TP, and .TQ for further tags), by section and
/// subsection: "EXIT STATUS", "EXIT STATUS/Failures".
std::map<std::string, Texts> manualTags() {
  std::map<std::string, Texts> tags;
  std::istringstream in(manualPage());
  std::string section;
  std::string subsection;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".SH ") || line.starts_with(".SS ")) {
      const Texts words = requestArguments(line.substr(4));
      std::string title;
      for (const std::string& word : words) title += (title.empty() ? "" : " ") + word;
      if (line[2] == 'H') section = title;
      subsection = line[2] == 'H' ? "" : title;
    } else if (line == ".TP" || line == ".TQ") {
      std::getline(in, line);
      tags[subsection.empty() ? section : section + "/" + subsection].push_back(roffLineText(line));
    }
  }
  return tags;
}

}  // namespace

TEST(ManualPage, RendersWithoutWarnings) {
  const std::optional<std::filesystem::path> groff = findOnPath("groff");
  ASSERT_TRUE(groff) << "groff is missing (scripts/install-deps --test installs groff-base)";
  ToolOutcome outcome = runToolProcess(
      {.executable = *groff,
       .arguments = {"-man", "-ww", "-z", (sourceDirectory() / "docs" / "ppm.1").string()}});
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(ManualPage, ListsWhatTheReadmeLists) {
  std::map<std::string, Texts> tags = manualTags();
  EXPECT_EQ(tags["OUTPUT/Standard output"], readmeColumn("## What it prints", "Format"))
      << "the lines printed on standard output";
  EXPECT_EQ(tags["EXIT STATUS"], readmeColumn("## Exit status", "Status")) << "the exit statuses";
}
