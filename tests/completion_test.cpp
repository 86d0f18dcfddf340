// The bash completion script, run in bash: the options, the units of a window width and the
// file names it offers for a command line being typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

using Words = std::set<std::string>;

// Taken from the source tree, so the test runs the script as it stands there.
fs::path script() { return sourceDirectory() / "packaging" / "ppm-completion.bash"; }

/// Single-quoted for the shell.
std::string quoted(const std::string& word) {
  // Within single quotes only the quote itself needs care: it closes the string, adds an escaped
  // quote and opens a new one, so it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out.append("'\\''");
    else
      out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

/// What the script offers for the words typed so far, the last being completed, in `work`.
/// The words are split as bash splits them for completion ("--window=1" is "--window", "=",
/// "1").
Words completions(const std::vector<std::string>& typed, const fs::path& work) {
  // Quoting keeps an empty last word as '', which bash counts as a word; unquoted it would vanish
  // and the index below would point past the end.
  std::string words;
  for (const std::string& word : typed) words.append(" ").append(quoted(word));
  // Bash would normally fill these variables itself. Index 0 is ppm, so the number of typed words
  // is the index of the last one: "-w" and "" give index 2.
  const std::string program = "source " + quoted(script().string()) + " || exit 3\n" +
                              "COMP_WORDS=(ppm" + words + ")\n" +
                              "COMP_CWORD=" + std::to_string(typed.size()) + "\n" +
                              "_ppm\n"
                              "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  const std::optional<fs::path> bash = findOnPath("bash");
  if (!bash) throw std::runtime_error("bash is missing");
  // The two options keep the user's startup files from changing the shell or printing something.
  const ToolOutcome outcome = runToolProcess({.executable = *bash,
                                              .arguments = {"--norc", "--noprofile", "-c", program},
                                              .workingDirectory = work});
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
  Words offered;
  std::istringstream lines(outcome.standardOutput);
  for (std::string line; std::getline(lines, line);) {
    // With nothing to offer, printf still prints one empty line, which must not count as an offer.
    if (!line.empty()) offered.insert(line);
  }
  return offered;
}

TEST(Completion, OffersOptionsUnitsSizesAndFiles) {
  TemporaryDirectory work;
  // Only names matter here, so the files are empty. The space in "app log.gz" shows whether a name
  // stays whole.
  writeFile(work.path() / "app.log", "");
  writeFile(work.path() / "app log.gz", "");
  writeFile(work.path() / "old.png", "");
  writeFile(work.path() / "OLD.PNG", "");
  fs::create_directory(work.path() / "charts");
  struct Case {
    std::vector<std::string> typed;
    Words offered;
  };
  // "-o" offers directories and .png files in either case but no logs. "--progress" takes a value
  // only after "=", so a separate word after it completes as a log.
  const Case cases[] = {
      {{"--w"}, {"--window"}},
      {{"--n"}, {"--name", "--no-markers"}},
      {{"-q", "--z"}, {"--zeros"}},
      {{"-w", ""}, {"1s", "10s", "1min", "5min", "1h", "1d"}},
      {{"--window", "10"}, {"10ns", "10us", "10ms", "10s", "10min", "10h", "10d"}},
      {{"--window", "=", "5m"}, {"5ms", "5min"}},
      {{"--window", "=", ""}, {"1s", "10s", "1min", "5min", "1h", "1d"}},
      {{"-w", "7min"}, {"7min"}},
      {{"--size", "1"}, {"1200x400", "1920x1080"}},
      {{"--size", "9"}, {}},
      {{"--title", ""}, {}},
      {{"-o", ""}, {"charts", "old.png", "OLD.PNG"}},
      {{"--output", "=", "o"}, {"old.png"}},
      {{""}, {"app.log", "app log.gz", "old.png", "OLD.PNG", "charts"}},
      {{"-q", "app"}, {"app.log", "app log.gz"}},
      {{"--sp"}, {"--spark"}},
      {{"--progress", "=", ""}, {"always"}},
      {{"--spark", "=", "a"}, {"always"}},
      {{"--progress", "app"}, {"app.log", "app log.gz"}},
  };
  for (const Case& c : cases) {
    // Names the typed words in a failure, including one raised inside completions.
    SCOPED_TRACE(testing::PrintToString(c.typed));
    EXPECT_EQ(completions(c.typed, work.path()), c.offered);
  }
}

}  // namespace
