// Where the whole tool looks for its font, run from copies of the binary placed so that no
// installed font directory lies beside them unless a test puts one there.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kFontFile = "NimbusRomNo9L-Regu.ttf";
const std::string kLocateFailure =
    "ppm: error: Failed to locate a font file NimbusRomNo9L-Regu.ttf for font name Times-Roman";
/// Three records in windows 0, 1 and 2.
const std::string kLog = "0,a\n60000000000,b\n120000000000,c\n";

fs::path builtFont() { return builtTool().parent_path() / "fonts" / kFontFile; }

/// A copy of the built tool at `path`, with no font directory beside it.
fs::path copyTool(const fs::path& path) {
  // The parent directory must be made first, and copy_file throws if the target already exists, so
  // each path can be filled only once.
  fs::create_directories(path.parent_path());
  fs::copy_file(builtTool(), path);
  return path;
}

void copyFont(const fs::path& directory) {
  fs::create_directories(directory);
  fs::copy_file(builtFont(), directory / kFontFile);
}

// Text without a newline comes back whole, because find then gives npos, which substr takes as "to
// the end".
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

/// A workplace: a tool copy in tool/, a working directory work/ holding the log.
struct Workplace {
  TemporaryDirectory root;
  // Members are initialized in the order they are declared: root must stay above tool and work,
  // whose initializers use its path.
  fs::path tool = copyTool(root.path() / "tool" / "ppm");
  fs::path work = [this] {
    fs::create_directory(root.path() / "work");
    writeFile(root.path() / "work" / "replay.log", kLog);
    return root.path() / "work";
  }();

  ToolOutcome run(std::optional<std::string> fontPath) const {
    return runToolProcess({.executable = tool,
                           .arguments = {"replay.log"},
                           .workingDirectory = work,
                           .environment = {{"PPM_FONT_PATH", fontPath}}});
  }
};

TEST(FontSearch, NoFontAnywhereStopsWithTheLocateMessage) {
  Workplace place;
  for (std::optional<std::string> fontPath :
       {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    ToolOutcome outcome = place.run(fontPath);
    EXPECT_EQ(firstLine(outcome.standardError), kLocateFailure);
    EXPECT_EQ(outcome.exitStatus, 2);
    // The stop comes before any chart is written.
    EXPECT_FALSE(fs::exists(place.work / "ppm.png"));
  }
}

// The log is read before the chart's fonts are opened: the progress lines come before the
// stop, the listing never.
TEST(FontSearch, ProgressLinesComeBeforeTheFontStop) {
  Workplace place;
  ToolOutcome outcome = place.run(std::nullopt);
  // A window's line is printed once a record of a later window arrives, so the records in windows
  // 0, 1 and 2 give two lines; the last window shows up only in the listing, which is missing
  // here.
  EXPECT_EQ(outcome.standardOutput, "ppm=1\nppm=1\n");
  EXPECT_EQ(firstLine(outcome.standardError), kLocateFailure);
  EXPECT_EQ(outcome.exitStatus, 2);
}

TEST(FontSearch, FallsBackToFontsInTheWorkingDirectory) {
  Workplace place;
  copyFont(place.work / "fonts");
  for (std::optional<std::string> fontPath :
       {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    ToolOutcome outcome = place.run(fontPath);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.exitStatus, 0);
  }
}

TEST(FontSearch, ANamedDirectoryReplacesTheFallback) {
  Workplace place;
  copyFont(place.work / "fonts");
  // The named directory exists but lacks the font, while work/fonts holds a good one that would
  // have served had no directory been named.
  fs::create_directory(place.root.path() / "empty");
  ToolOutcome outcome = place.run((place.root.path() / "empty").string());
  EXPECT_EQ(firstLine(outcome.standardError), kLocateFailure);
  EXPECT_EQ(outcome.exitStatus, 2);
}

TEST(FontSearch, AnEmptyPieceIsTheWorkingDirectory) {
  Workplace place;
  // The font lies directly in work/, not in work/fonts, so only a search of the working directory
  // itself can find it.
  copyFont(place.work);
  // The empty piece stands first, last and in the middle of the list.
  for (const char* fontPath : {":/nowhere", "/nowhere:", "/nowhere::/elsewhere"}) {
    ToolOutcome outcome = place.run(fontPath);
    EXPECT_EQ(outcome.standardError, "") << fontPath;
    EXPECT_EQ(outcome.exitStatus, 0) << fontPath;
  }
}

TEST(FontSearch, TheFirstListedDirectoryHoldingTheFileIsRead) {
  Workplace place;
  fs::path broken = place.root.path() / "broken", good = place.root.path() / "good";
  fs::create_directory(broken);
  writeFile(broken / kFontFile, "OTTO, a font with PostScript outlines");
  copyFont(good);
  ToolOutcome outcome = place.run(good.string() + ":" + broken.string());
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
  // The relative piece is resolved from work/, so it leads to the broken directory beside it. The
  // good font listed second does not rescue the run.
  outcome = place.run("../broken/./:" + good.string());
  EXPECT_EQ(firstLine(outcome.standardError),
            "ppm: error: Failed to parse font file: truetype: invalid TrueType format: bad TTF "
            "version");
  EXPECT_EQ(outcome.exitStatus, 2);
}

TEST(FontSearch, ADirectoryBearingTheFontsNameFailsToRead) {
  Workplace place;
  fs::create_directories(place.work / "odd" / kFontFile);
  // The message names the path in its normalized form: "./odd//" becomes "odd/" before the file
  // name.
  ToolOutcome outcome = place.run("./odd//");
  EXPECT_EQ(
      firstLine(outcome.standardError),
      "ppm: error: Failed to read font file: read odd/NimbusRomNo9L-Regu.ttf: is a directory");
  EXPECT_EQ(outcome.exitStatus, 2);
}

TEST(FontSearch, TheInstalledDirectoryFollowsTheNamedOnes) {
  TemporaryDirectory prefix;
  fs::path tool = copyTool(prefix.path() / "bin" / "ppm");
  // The installed place is reached from the binary: bin/ppm goes with share/ppm/fonts under the
  // same prefix. The working directory is the prefix, which has no fonts/ of its own, so the
  // fallback cannot hide a failure.
  copyFont(prefix.path() / "share" / "ppm" / "fonts");
  fs::path broken = prefix.path() / "broken";
  fs::create_directory(broken);
  writeFile(broken / kFontFile, "");
  writeFile(prefix.path() / "replay.log", kLog);
  auto run = [&](std::optional<std::string> fontPath) {
    return runToolProcess({.executable = tool,
                           .arguments = {"replay.log"},
                           .workingDirectory = prefix.path(),
                           .environment = {{"PPM_FONT_PATH", fontPath}}});
  };
  EXPECT_EQ(run(std::nullopt).exitStatus, 0);
  // Unlike the working directory's fonts/, the installed directory is still searched when the
  // named one has no font.
  EXPECT_EQ(run("/nowhere").exitStatus, 0);
  ToolOutcome outcome = run(broken.string());
  EXPECT_EQ(firstLine(outcome.standardError),
            "ppm: error: Failed to parse font file: truetype: invalid TrueType format: TTF data is "
            "too short");
}

TEST(FontSearch, TheBuiltToolFindsTheFontBesideIt) {
  TemporaryDirectory work;
  writeFile(work.path() / "replay.log", kLog);
  ToolOutcome outcome = runToolProcess({.arguments = {"replay.log"},
                                        .workingDirectory = work.path(),
                                        .environment = {{"PPM_FONT_PATH", std::nullopt}}});
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(FontSearch, TheUsageLineNeedsNoFont) {
  Workplace place;
  ToolOutcome outcome = runToolProcess({.executable = place.tool,
                                        .workingDirectory = place.work,
                                        .environment = {{"PPM_FONT_PATH", std::nullopt}}});
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.standardOutput, place.tool.string() + " <replay log>\n");
}

}  // namespace
