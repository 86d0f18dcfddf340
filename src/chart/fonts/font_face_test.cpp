/*
 * Tests the way from a font name to a loaded face: building the directory list, finding the file,
 * reading it and caching the parsed font. The file tests set up their own directories, and the
 * openFontFace tests pass in their own cache and search list, so no font carries over from one
 * test to another. One test also changes the process's working directory and restores it through a
 * scoped guard.
 */
#include "chart/fonts/font_face.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chart/fonts/font_cache.h"
#include "chart/fonts/font_file.h"
#include "chart/fonts/font_search.h"
#include "chart/fonts/test_font.h"
#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

// The file that the tests below expect for "Times-Roman".
const std::string kFileName = "NimbusRomNo9L-Regu.ttf";

/// Runs in the directory and returns to where it was.
class WorkingDirectory {
 public:
  // The initialiser runs before the body, so previous_ holds the directory from before the change.
  explicit WorkingDirectory(const fs::path& path) : previous_(fs::current_path()) {
    fs::current_path(path);
  }
  ~WorkingDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST(FontSearchList, ComesFromTheVariableAndTheInstalledDirectory) {
  struct Case {
    const char* variable;
    std::optional<fs::path> installed;
    std::vector<std::string> expected;
  };
  // An unset and an empty variable count alike: the installed directory alone, or "./fonts"
  // without one. A set variable keeps its empty fields, so "/a::b:" gives four entries, and the
  // installed directory comes last.
  const std::vector<Case> cases = {
      {nullptr, std::nullopt, {"./fonts"}},
      {"", std::nullopt, {"./fonts"}},
      {"/opt/fonts", std::nullopt, {"/opt/fonts"}},
      {"/a::b:", std::nullopt, {"/a", "", "b", ""}},
      {":", std::nullopt, {"", ""}},
      {nullptr, fs::path("/usr/share/ppm/fonts"), {"/usr/share/ppm/fonts"}},
      {"", fs::path("/usr/share/ppm/fonts"), {"/usr/share/ppm/fonts"}},
      {"/a:/b", fs::path("/i"), {"/a", "/b", "/i"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.variable == nullptr ? "(unset)" : test.variable);
    EXPECT_EQ(buildFontSearchList(test.variable, test.installed), test.expected);
  }
}

TEST(FontSearchList, FindsTheInstalledDirectoryBesideOrAboveTheTool) {
  TemporaryDirectory prefix;
  fs::path tool = prefix.path() / "bin" / "ppm";
  fs::create_directories(tool.parent_path());
  // Neither candidate directory exists yet.
  EXPECT_EQ(installedFontDirectory(tool), std::nullopt);
  fs::create_directories(prefix.path() / "share" / "ppm" / "fonts");
  EXPECT_EQ(installedFontDirectory(tool), prefix.path() / "share" / "ppm" / "fonts");
  // Now both candidates exist, and the one beside the tool must win.
  fs::create_directories(prefix.path() / "bin" / "fonts");
  EXPECT_EQ(installedFontDirectory(tool), prefix.path() / "bin" / "fonts");
}

TEST(JoinFontPath, NormalisesLexically) {
  // Works on the text alone. A ".." cancels the name before it, stays at the head of a relative
  // path and vanishes at the root: "a/../.." gives "../f.ttf", "/.." gives "/f.ttf".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "f.ttf"},
      {".", "f.ttf"},
      {"./fonts", "fonts/f.ttf"},
      {"fonts/", "fonts/f.ttf"},
      {"/usr//share/./fonts/", "/usr/share/fonts/f.ttf"},
      {"a/../b", "b/f.ttf"},
      {"a/b/../../c", "c/f.ttf"},
      {"../x", "../x/f.ttf"},
      {"a/../..", "../f.ttf"},
      {"../../a", "../../a/f.ttf"},
      {"/..", "/f.ttf"},
      {"/", "/f.ttf"},
  };
  for (const auto& [directory, expected] : cases)
    EXPECT_EQ(joinFontPath(directory, "f.ttf"), expected) << directory;
}

TEST(LocateFontFile, RefusesAnUnknownFontNamingAllTwelve) {
  Result<std::string> path = locateFontFile("Palatino", {"."});
  ASSERT_FALSE(path);
  // Compared whole, so the order of the names and the two spaces after the full stop count.
  EXPECT_EQ(path.error().text,
            "Unknown font: Palatino.  Available fonts are: Courier Courier-Bold Courier-Oblique "
            "Courier-BoldOblique Helvetica Helvetica-Bold Helvetica-Oblique Helvetica-BoldOblique "
            "Times-Roman Times-Bold Times-Italic Times-BoldItalic");
}

TEST(LocateFontFile, TakesTheFirstListedDirectoryHoldingTheFile) {
  TemporaryDirectory root;
  fs::path empty = root.path() / "empty", first = root.path() / "first",
           second = root.path() / "second";
  for (const fs::path& directory : {empty, first, second}) fs::create_directory(directory);
  writeFile(first / kFileName, "first");
  writeFile(second / kFileName, "second");
  writeFile(second / "NimbusSanL-Bold.ttf", "bold");

  // Here second is listed before first, which shows that the order of the list decides; the
  // directory without the file is passed over.
  EXPECT_EQ(*locateFontFile("Times-Roman", {empty, second, first}), (second / kFileName).string());
  // Here first holds a font file, but not the one for this name, so the search must go on to
  // second.
  EXPECT_EQ(*locateFontFile("Helvetica-Bold", {first, second}),
            (second / "NimbusSanL-Bold.ttf").string());
  // A directory without the file and one that cannot be found lead to the same message.
  Result<std::string> missing = locateFontFile("Times-Roman", {empty.string(), "/nowhere"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text,
            "Failed to locate a font file NimbusRomNo9L-Regu.ttf for font name Times-Roman");
}

TEST(LocateFontFile, AnEmptyEntryIsTheWorkingDirectory) {
  TemporaryDirectory root;
  writeFile(root.path() / kFileName, "here");
  // Declared after root and so destroyed before it: the process leaves the directory before root
  // is cleaned up.
  WorkingDirectory inside(root.path());
  // The empty entry yields the bare file name, with no "./" before it.
  EXPECT_EQ(*locateFontFile("Times-Roman", {"/nowhere", ""}), kFileName);
  // The file in the working directory must not be found through "./fonts", which does not exist
  // yet.
  EXPECT_FALSE(locateFontFile("Times-Roman", {"./fonts"}));
  fs::create_directory("fonts");
  writeFile(fs::path("fonts") / kFileName, "there");
  // Both entries now hold the file, and the first wins; its path comes back without the leading
  // "./".
  EXPECT_EQ(*locateFontFile("Times-Roman", {"./fonts", ""}), "fonts/" + kFileName);
}

TEST(LocateFontFile, FollowsSymbolicLinksAndTakesAnyKindOfEntry) {
  TemporaryDirectory root;
  fs::path dangling = root.path() / "dangling", linked = root.path() / "linked",
           directory = root.path() / "directory";
  for (const fs::path& folder : {dangling, linked, directory}) fs::create_directory(folder);
  // The target is never created, so the link exists but leads nowhere.
  fs::create_symlink(root.path() / "missing.ttf", dangling / kFileName);
  writeFile(root.path() / "real.ttf", "real");
  fs::create_symlink(root.path() / "real.ttf", linked / kFileName);
  // A directory that bears the font's file name.
  fs::create_directory(directory / kFileName);

  // The broken link is passed over, and the result is the path of the good link, not of its
  // target.
  EXPECT_EQ(*locateFontFile("Times-Roman", {dangling, linked}), (linked / kFileName).string());
  Result<std::string> path = locateFontFile("Times-Roman", {dangling, directory});
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, (directory / kFileName).string());
  // The search accepted the directory, so the failure shows up only when it is read.
  Result<std::vector<uint8_t>> data = readFontFile(*path);
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().text, "Failed to read font file: read " + *path + ": is a directory");
}

TEST(ReadFontFile, ReportsTheOpenFailure) {
  Result<std::vector<uint8_t>> data = readFontFile("/nowhere/x.ttf");
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().text,
            "Failed to open font file: open /nowhere/x.ttf: no such file or directory");
}

TEST(ReadFontFile, ReadsTheWholeFile) {
  TemporaryDirectory root;
  // Large, with a first and last byte of their own, so that a lost head, a lost tail or a short
  // read would show.
  std::string bytes(200000, 'x');
  bytes[0] = 'a';
  bytes.back() = 'z';
  writeFile(root.path() / "f.ttf", bytes);
  Result<std::vector<uint8_t>> data = readFontFile((root.path() / "f.ttf").string());
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), bytes);
}

TEST(OpenFontFace, LoadsOnceAndServesLaterFacesFromTheCache) {
  TemporaryDirectory root;
  writeFile(root.path() / kFileName, testFontFile({}));
  FontCache cache;
  std::vector<std::string> list = {root.path().string()};

  Result<FontFace> title = openFontFace("Times-Roman", 12, cache, list);
  ASSERT_TRUE(title) << title.error().text;
  EXPECT_EQ(title->name, "Times-Roman");
  EXPECT_EQ(title->size, 12);
  // With the file gone, the next face can come only from the cache.
  fs::remove(root.path() / kFileName);
  Result<FontFace> ticks = openFontFace("Times-Roman", 10, cache, list);
  ASSERT_TRUE(ticks) << ticks.error().text;
  EXPECT_EQ(ticks->size, 10);
  // The sizes differ but the loaded font is the same object: size belongs to the face, not to the
  // cache entry.
  EXPECT_EQ(ticks->font, title->font);
}

TEST(OpenFontFace, AFailedLoadLeavesNothingBehind) {
  TemporaryDirectory root;
  std::vector<std::string> list = {root.path().string()};
  FontCache cache;
  // The file is found and read, but its first bytes are refused as a version, so the failure comes
  // from the parse.
  writeFile(root.path() / kFileName, "OTTO and more bytes");
  Result<FontFace> broken = openFontFace("Times-Roman", 12, cache, list);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().text,
            "Failed to parse font file: truetype: invalid TrueType format: bad TTF version");
  EXPECT_TRUE(cache.fonts.empty());

  // Same path, same cache, now a valid font: a remembered failure would make this request fail
  // too.
  writeFile(root.path() / kFileName, testFontFile({}));
  EXPECT_TRUE(openFontFace("Times-Roman", 12, cache, list));
  EXPECT_EQ(cache.fonts.size(), 1u);
  // The cache goes by name, so the loaded Times-Roman must not serve Times-Bold, whose own file is
  // absent.
  Result<FontFace> other = openFontFace("Times-Bold", 12, cache, list);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text,
            "Failed to locate a font file NimbusRomNo9L-Medi.ttf for font name Times-Bold");
}

TEST(OpenFontFace, SimultaneousFirstRequestsAllGetAFont) {
  TemporaryDirectory root;
  writeFile(root.path() / kFileName, testFontFile({}));
  FontCache cache;
  std::vector<std::string> list = {root.path().string()};
  std::vector<std::thread> threads;
  // Sized before the threads start, and each thread writes its own element, so the vector needs no
  // lock.
  std::vector<std::shared_ptr<const TrueTypeFont>> fonts(8);
  for (size_t i = 0; i < fonts.size(); ++i) {
    // `i` is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, i] {
      Result<FontFace> face = openFontFace("Times-Roman", 12, cache, list);
      if (face) fonts[i] = face->font;
    });
  }
  // Joining comes before the reads below, so that every thread's write is complete and visible.
  for (std::thread& thread : threads) thread.join();
  // The fonts are not compared with each other, since several threads may each have loaded one.
  for (const auto& font : fonts) EXPECT_NE(font, nullptr);
  // Later insertions replace the entry of the same name, so one remains however many threads
  // loaded the file.
  EXPECT_EQ(cache.fonts.size(), 1u);
}

}  // namespace
