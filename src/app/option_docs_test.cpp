/*
 * Checks the generated option documents against exact text: markup turned into roff, a small
 * options table turned into the manual, README and completion parts, and a part put between its
 * marker lines. The table's rows reach different branches of the generators: with and without a
 * short name, and with a required, an optional or no value. Expected texts are compared whole, so
 * a change of spacing or escaping in a generator shows up here.
 */
#include "app/option_docs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fills the `apply` slot of the rows; making the documents never calls it.
Status noEffect(Command&, std::string_view) { return success(); }

// The line break in the first help text must become a blank in the README, and the angle brackets
// of `<name>` must be escaped there. The rows "title" and "name" both yield an empty completion
// command, which is why they end up in one branch.
const OptionEntry kTable[] = {
    {"output", 'o', "FILE", "write it\nto FILE", "Write to *FILE*.", ValueCompletion::files,
     "png svg", noEffect},
    {"title", '\0', "TEXT", "the title", "The title.", ValueCompletion::none, nullptr, noEffect},
    {"name", '\0', "TEXT", "the <name>", "The name.", ValueCompletion::none, nullptr, noEffect},
    {"spark", '\0', "[=always]", "a line", "A line.", ValueCompletion::words, "always", noEffect},
    {"quiet", 'q', nullptr, "quiet", "Quiet.", ValueCompletion::none, nullptr, noEffect},
};

std::string partOf(const std::string& path) {
  // No window units are needed, as no row completes a window width.
  for (const GeneratedPart& part : optionDocuments(kTable, {})) {
    if (part.path == path) return part.text;
  }
  return "no part for " + path;
}

}  // namespace

TEST(OptionDocs, MarkupBecomesRoff) {
  // A mark changes the font only when a second one closes it, so the lone `*` and backquote stay
  // as text. Wrapping measures the finished roff, so escapes such as `\fB` count towards the
  // width.
  const struct {
    const char* markup;
    const char* roff;
  } cases[] = {
      {"Use `--title 'a b'` here.", "Use \\fB\\-\\-title \\(aqa b\\(aq\\fR here.\n"},
      {"Per *WIDTH*` intervals`, 1~ns.", "Per \\fIWIDTH\\fR\\fB intervals\\fR, 1\\~ns.\n"},
      {"One.\nTwo.", "One.\nTwo.\n"},
      {"A back\\slash, a lone * and a lone `", "A back\\eslash, a lone * and a lone `\n"},
      {".dot", "\\&.dot\n"},
      // Lines longer than 80 columns break at a blank; no line may then start a request.
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa 'b c",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
       "\\&'b c\n"},
      // A period that the wrapping leaves at a line's end ends no sentence.
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa `vs. b`",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa \\fBvs.\\&\n"
       "b\\fR\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(roffText(c.markup), c.roff) << c.markup;
}

TEST(OptionDocs, EachDocumentListsTheTable) {
  // Only a required value gets `.BI`, with its placeholder as a separate argument; the other tags
  // use `.B`, quoted when they contain a blank.
  EXPECT_EQ(partOf("docs/ppm.1"),
            ".TP\n.BI \"\\-o, \\-\\-output \" FILE\nWrite to \\fIFILE\\fR.\n"
            ".TP\n.BI \"\\-\\-title \" TEXT\nThe title.\n"
            ".TP\n.BI \"\\-\\-name \" TEXT\nThe name.\n"
            ".TP\n.B \\-\\-spark[=always]\nA line.\n"
            ".TP\n.B \"\\-q, \\-\\-quiet\"\nQuiet.\n");
  EXPECT_EQ(partOf("README.md"),
            "| Option | Meaning |\n|---|---|\n"
            "| `-o, --output FILE` | write it to FILE |\n"
            "| `--title TEXT` | the title |\n"
            "| `--name TEXT` | the \\<name\\> |\n"
            "| `--spark[=always]` | a line |\n"
            "| `-q, --quiet` | quiet |\n");
  // Options whose values complete alike share a branch; a value after "=" only is offered
  // only there.
  EXPECT_EQ(partOf("packaging/ppm-completion.bash"),
            "_ppm_options='-o --output --title --name --spark -q --quiet'\n"
            "# Completes the value of the option $1 into COMPREPLY; false when $1\n"
            "# takes no value there.\n"
            "_ppm_value() {\n"
            "  case $1 in\n"
            "    -o | --output) _ppm_files '[pP][nN][gG]' '[sS][vV][gG]' ;;\n"
            "    --title | --name) ;;\n"
            "    --spark) [[ -n $after_equals ]] && _ppm_words 'always' ;;\n"
            "    *) return 1 ;;\n"
            "  esac\n"
            "}\n");
}

TEST(OptionDocs, PartReplacesTheLinesBetweenItsMarkers) {
  const GeneratedPart part{"doc", "<<", ">>", "new\n"};
  Result<std::string> made = withPart("top\n<<\nold\nlines\n>>\nend\n", part);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, "top\n<<\nnew\n>>\nend\n");
  // A marker counts only as a whole line.
  made = withPart("x<<\n<< \n>>\n", part);
  // "x<<" does not start a line, and "<< " has a blank where the line break must follow.
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text, "doc: no line <<");
  made = withPart("<<\nold\n>>x\n", part);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text, "doc: no line >>");
}
