// The tool as users install it: from source with cmake --install, and as the Debian package.
// Each installation is run on the example log from another working directory, with
// PPM_FONT_PATH unset, so that it must find its font from where its executable lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kFontFile = "NimbusRomNo9L-Regu.ttf";
const fs::path kLiberationSerif =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

/// Runs a program, expecting it to succeed; its standard output.
std::string runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                       const fs::path& workingDirectory = {}) {
  ToolOutcome outcome = runToolProcess(
      {.executable = program, .arguments = arguments, .workingDirectory = workingDirectory});
  EXPECT_EQ(outcome.exitStatus, 0) << program << ": " << outcome.standardError;
  return outcome.standardOutput;
}

fs::path program(const std::string& name) {
  std::optional<fs::path> found = findOnPath(name);
  if (!found) throw std::runtime_error(name + " is missing");
  return *found;
}

/// The chart of the example log as the built tool draws it with the given font file.
std::string exampleChartWithFont(const fs::path& font) {
  TemporaryDirectory fonts;
  fs::create_symlink(font, fonts.path() / kFontFile);
  TemporaryDirectory work;
  ToolOutcome outcome =
      runToolProcess({.arguments = {(sourceDirectory() / "examples" / "replay.log").string()},
                      .workingDirectory = work.path(),
                      .environment = {{"PPM_FONT_PATH", fonts.path().string()}}});
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
  return readFile(work.path() / "ppm.png");
}

/// An installed tool's run of the example log: the recorded output, status 0, and the chart
/// that the built tool draws with `font`.
void expectExampleRun(const fs::path& tool, const fs::path& font) {
  TemporaryDirectory work;
  ToolOutcome outcome =
      runToolProcess({.executable = tool,
                      .arguments = {(sourceDirectory() / "examples" / "replay.log").string()},
                      .workingDirectory = work.path(),
                      .environment = {{"PPM_FONT_PATH", std::nullopt}}});
  EXPECT_EQ(outcome.standardOutput, readFile(sourceDirectory() / "examples" / "replay.stdout"));
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
  ASSERT_TRUE(fs::is_regular_file(work.path() / "ppm.png"));
  const std::string chart = readFile(work.path() / "ppm.png");
  EXPECT_TRUE(chart.starts_with("\x89PNG\r\n\x1a\n")) << "not a PNG file";
  EXPECT_TRUE(chart == exampleChartWithFont(font)) << "not the chart the built tool draws";
}

/// The fields of a Debian control file; a continued field's lines joined by line feeds.
std::map<std::string, std::string> controlFields(const std::string& control) {
  std::map<std::string, std::string> fields;
  std::istringstream in(control);
  std::string name;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(" ") && !name.empty()) {
      fields[name].append(1, '\n').append(line, 1);
    } else if (size_t colon = line.find(": "); colon != std::string::npos) {
      name = line.substr(0, colon);
      fields[name] = line.substr(colon + 2);
    }
  }
  return fields;
}

/// The package names in a Depends field, without their version constraints.
std::vector<std::string> dependedPackages(const std::string& depends) {
  std::vector<std::string> names;
  std::istringstream in(depends);
  for (std::string entry; std::getline(in, entry, ',');) {
    const size_t start = entry.find_first_not_of(' ');
    names.push_back(entry.substr(start, entry.find_first_of(" (", start) - start));
  }
  return names;
}

struct PackagedFile {
  char type;           ///< '-' a file, 'd' a directory, 'l' a symbolic link
  std::string mode;    ///< e.g. "rwxr-xr-x"
  std::string owner;   ///< e.g. "root/root"
  std::string target;  ///< of a link
};

/// The entries of `dpkg-deb -c`, by path ("./usr/bin/ppm").
std::map<std::string, PackagedFile> packageContents(const std::string& listing) {
  std::map<std::string, PackagedFile> files;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time, path;
    words >> mode >> owner >> size >> date >> time >> path;
    PackagedFile file{mode[0], mode.substr(1), owner, ""};
    std::string arrow;
    if (words >> arrow && arrow == "->") words >> file.target;
    files[path] = file;
  }
  return files;
}

}  // namespace

TEST(SourceInstall, InstallsTheToolItsFontManualPageAndDocs) {
  TemporaryDirectory root;
  const fs::path prefix = root.path() / "a prefix";
  runProgram(PPM_CMAKE_COMMAND, {"--install", buildDirectory().string(), "--prefix", prefix});

  const fs::path font = prefix / "share" / "ppm" / "fonts" / kFontFile;
  EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / "ppm"));
  ASSERT_TRUE(fs::is_regular_file(font) && !fs::is_symlink(font)) << "a copy of the font";
  EXPECT_TRUE(readFile(font) == readFile(buildDirectory() / "fonts" / kFontFile));
  EXPECT_EQ(readFile(prefix / "share" / "man" / "man1" / "ppm.1"),
            readFile(sourceDirectory() / "docs" / "ppm.1"));
  EXPECT_EQ(readFile(prefix / "share" / "doc" / "ppm" / "README.md"),
            readFile(sourceDirectory() / "README.md"));
  EXPECT_TRUE(fs::file_size(prefix / "share" / "doc" / "ppm" / "font-copyright") > 0);
  EXPECT_TRUE(readFile(prefix / "share" / "doc" / "ppm" / "docs" / "example.png") ==
              readFile(sourceDirectory() / "docs" / "example.png"))
      << "the README's picture, where its link finds it";
  EXPECT_EQ(readFile(prefix / "share" / "bash-completion" / "completions" / "ppm"),
            readFile(sourceDirectory() / "packaging" / "ppm-completion.bash"));
  EXPECT_FALSE(fs::exists(prefix / "share" / "lintian")) << "the package's files stay out";

  expectExampleRun(prefix / "bin" / "ppm", font);
}

TEST(DebianPackage, BuildsListsUnpacksAndRuns) {
  if (!findOnPath("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is missing: no Debian package built";
  if (toolRunsUnderEmulator())
    GTEST_SKIP() << "a cross build under an emulator: the package's dependencies come from the "
                    "installed packages of its architecture (dpkg-shlibdeps), and there are none";
  const std::string architecture = runProgram(program("dpkg"), {"--print-architecture"});
  const std::string debName =
      "ppm_" PPM_VERSION "_" + architecture.substr(0, architecture.find('\n')) + ".deb";

  TemporaryDirectory out;
  runProgram(PPM_CPACK_COMMAND,
             {"--config", (buildDirectory() / "CPackConfig.cmake").string(), "-G", "DEB", "-B",
              out.path().string()},
             out.path());
  const fs::path deb = out.path() / debName;
  ASSERT_TRUE(fs::is_regular_file(deb)) << debName;
  const fs::path dpkgDeb = program("dpkg-deb");

  // The control fields.
  std::map<std::string, std::string> fields = controlFields(runProgram(dpkgDeb, {"-f", deb}));
  EXPECT_EQ(fields["Package"], "ppm");
  EXPECT_EQ(fields["Version"], PPM_VERSION);
  EXPECT_EQ(fields["Architecture"], architecture.substr(0, architecture.find('\n')));
  EXPECT_EQ(fields["Section"], "utils");
  EXPECT_NE(fields["Maintainer"].find('<'), std::string::npos) << fields["Maintainer"];
  const std::string& description = fields["Description"];
  const size_t summaryEnd = description.find('\n');
  EXPECT_GT(summaryEnd, 0u) << "a short description";
  EXPECT_NE(summaryEnd, std::string::npos) << "and a long one";
  // The libraries the binary links, from dpkg-shlibdeps, the font the link points to and the
  // zone database.
  const std::vector<std::string> depends = dependedPackages(fields["Depends"]);
  for (const char* needed : {"libc6", "libstdc++6", "zlib1g", "fonts-liberation2", "tzdata"})
    EXPECT_NE(std::find(depends.begin(), depends.end(), needed), depends.end())
        << needed << " in " << fields["Depends"];

  // The files: the tool, the font as a link (no copy of any font), the manual page, the docs.
  std::map<std::string, PackagedFile> files = packageContents(runProgram(dpkgDeb, {"-c", deb}));
  const std::string fontLink = "./usr/share/ppm/fonts/" + kFontFile;
  EXPECT_EQ(files["./usr/bin/ppm"].type, '-');
  EXPECT_EQ(files["./usr/bin/ppm"].mode, "rwxr-xr-x");
  EXPECT_EQ(files[fontLink].type, 'l');
  EXPECT_EQ(files[fontLink].target, kLiberationSerif.string());
  for (const char* document :
       {"./usr/share/man/man1/ppm.1.gz", "./usr/share/doc/ppm/copyright",
        "./usr/share/doc/ppm/changelog.gz", "./usr/share/doc/ppm/README.md",
        "./usr/share/doc/ppm/docs/example.png", "./usr/share/bash-completion/completions/ppm"}) {
    EXPECT_EQ(files[document].type, '-') << document;
    EXPECT_EQ(files[document].mode, "rw-r--r--") << document;
  }
  for (const auto& [path, file] : files) {
    EXPECT_EQ(file.owner, "root/root") << path;
    EXPECT_FALSE(file.type == '-' && path.ends_with(".ttf")) << "a font copy: " << path;
  }

  // Unpacked anywhere, the tool finds its font through the link.
  TemporaryDirectory root;
  runProgram(dpkgDeb, {"-x", deb, root.path()});
  EXPECT_TRUE(fs::equivalent(root.path() / "usr" / "share" / "ppm" / "fonts" / kFontFile,
                             kLiberationSerif));
  expectExampleRun(root.path() / "usr" / "bin" / "ppm", kLiberationSerif);

  // The compressed manual page is the source's; the changelog's latest entry is this version.
  const fs::path gzip = program("gzip");
  EXPECT_EQ(runProgram(gzip, {"-dc", root.path() / "usr/share/man/man1/ppm.1.gz"}),
            readFile(sourceDirectory() / "docs" / "ppm.1"));
  EXPECT_TRUE(runProgram(gzip, {"-dc", root.path() / "usr/share/doc/ppm/changelog.gz"})
                  .starts_with("ppm (" PPM_VERSION ") "));
}
