// The counts as data (--counts): the CSV and JSON files read back by Python's own csv and json
// modules, as independent readers, give exactly the pairs of the listing; names that are not
// CSV or JSON are refused before anything is read; a file that cannot be written is the
// failure, and leaves what stood there as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

constexpr long long kMinute = 60'000'000'000LL;

std::string sampleLog(long long shift, int windows) {
  std::string log = "START,\n";
  for (int w = 0; w < windows; ++w) {
    if (w % 4 == 3) continue;  // a gap, for --zeros
    for (int i = 0; i <= w % 5; ++i) log += std::to_string((w + shift) * kMinute + i) + ",r\n";
  }
  return log + "bad,tick\n-" + std::to_string(kMinute) + ",negative\n";
}

/// A directory holding the logs a.log, "b, \"c\".log" (a name CSV must quote) and c.log.
struct Work {
  TemporaryDirectory directory;
  Work() {
    writeFile(path() / "a.log", sampleLog(0, 9));
    writeFile(path() / "b, \"c\".log", sampleLog(-3, 7));
    writeFile(path() / "c.log", "");
  }
  fs::path path() const { return directory.path(); }
  ToolOutcome run(const std::vector<std::string>& arguments) const {
    return runToolProcess({.arguments = arguments, .workingDirectory = path()});
  }
};

/// "<name> <window> <count>" per row of the counts file as Python's csv or json module reads it,
/// with the header (CSV) or the window width (JSON) first.
std::string readBack(const fs::path& file, const std::string& format) {
  const std::string script =
      format == "csv" ? "import csv, sys\n"
                        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                        "print(','.join(rows[0]))\n"
                        "for log, window, start, count in rows[1:]:\n"
                        "    assert int(start) == int(window) * 60000000000, (window, start)\n"
                        "    print(log, window, count)\n"
                      : "import json, sys\n"
                        "data = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                        "print(data['window_ns'])\n"
                        "for log in data['logs']:\n"
                        "    for window, count in log['windows']:\n"
                        "        print(log['name'], window, count)\n";
  const std::optional<fs::path> python = findOnPath("python3");
  if (!python) {
    ADD_FAILURE() << "python3 is missing (scripts/install-deps --test installs it)";
    return "";
  }
  const ToolOutcome read = runToolProcess(
      {.executable = *python, .arguments = {"-c", script, file.string()}, .word0 = "python3"});
  EXPECT_EQ(read.exitStatus, 0) << read.standardError;
  return read.standardOutput;
}

/// The same from the listing lines of the blocks of a run's standard output.
std::string fromListing(const std::string& standardOutput, const std::vector<std::string>& names) {
  std::istringstream in(standardOutput);
  std::string pairs;
  size_t block = names.size() == 1 ? 0 : size_t(-1);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("==> ")) {
      ++block;
      continue;
    }
    const size_t comma = line.find(", ");
    if (comma == std::string::npos || line.starts_with("ppm=")) continue;
    pairs += names[block] + " " + line.substr(0, comma) + " " + line.substr(comma + 2) + "\n";
  }
  return pairs;
}

TEST(CountsRun, CsvAndJsonReadBackAsTheListingsPairs) {
  const Work work;
  const std::vector<std::string> logs = {"a.log", "b, \"c\".log", "c.log"};
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--zeros"}}) {
    for (const std::string format : {"csv", "json"}) {
      std::vector<std::string> arguments = options;
      arguments.insert(arguments.end(), {"--counts", "counts." + format});
      arguments.insert(arguments.end(), logs.begin(), logs.end());
      const ToolOutcome run = work.run(arguments);
      ASSERT_EQ(run.exitStatus, 0) << run.standardError;
      const std::string header = format == "csv" ? "log,window,start_ns,count\n" : "60000000000\n";
      EXPECT_EQ(readBack(work.path() / ("counts." + format), format),
                header + fromListing(run.standardOutput, logs))
          << format << (options.empty() ? "" : " --zeros");
    }
  }
  // Named by --name, and one log alone; in any case of the extension.
  const ToolOutcome named = work.run({"--name", "x,y", "--counts", "N.JSON", "a.log"});
  ASSERT_EQ(named.exitStatus, 0);
  EXPECT_EQ(readBack(work.path() / "N.JSON", "json"),
            "60000000000\n" + fromListing(named.standardOutput, {"x,y"}));
}

TEST(CountsRun, DashMakesTheCsvAllOfStandardOutput) {
  const Work work;
  const ToolOutcome plain = work.run({"a.log", "c.log"});
  const ToolOutcome run = work.run({"--counts", "-", "a.log", "c.log"});
  ASSERT_EQ(run.exitStatus, 0);
  writeFile(work.path() / "out.csv", run.standardOutput);
  EXPECT_EQ(readBack(work.path() / "out.csv", "csv"),
            "log,window,start_ns,count\n" + fromListing(plain.standardOutput, {"a.log", "c.log"}));
  EXPECT_TRUE(
      run.standardOutput.starts_with("log,window,start_ns,count\r\na.log,-1,-60000000000,1\r\n"))
      << run.standardOutput;
}

TEST(CountsRun, OtherNamesAreUsageErrorsBeforeAnythingIsRead) {
  const Work work;
  const std::string endings =
      "the counts file's name must end in .csv or .json, or be - for "
      "standard output";
  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {"counts.txt", "--counts 'counts.txt': " + endings},
      {"counts.csv.gz", "--counts 'counts.csv.gz': " + endings},
      {"csv", "--counts 'csv': " + endings},
      {"a.log", "--counts 'a.log': " + endings},
      {"", "--counts: the file name is empty"},
  };
  for (const Case& c : cases) {
    writeFile(work.path() / "ppm.png", "an older chart");
    const ToolOutcome run = work.run({"--counts", c.name, "a.log"});
    EXPECT_EQ(run.standardOutput, "") << c.name;
    EXPECT_EQ(run.standardError, "ppm: error: " + c.error + "\nTry 'ppm --help'.\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(readFile(work.path() / "ppm.png"), "an older chart");
  }
  // A counts file that is the log would replace it: refused after the logs are opened.
  fs::create_hard_link(work.path() / "a.log", work.path() / "a.csv");
  const ToolOutcome same = work.run({"--counts", "a.csv", "a.log"});
  EXPECT_EQ(same.standardError, "ppm: error: a.csv: counts file is the log\n");
  EXPECT_EQ(same.exitStatus, 1);
  EXPECT_EQ(readFile(work.path() / "a.csv"), sampleLog(0, 9));
}

TEST(CountsRun, AFileThatCannotBeWrittenIsTheFailureAndTheOldOneStays) {
  const Work work;
  const ToolOutcome missing = work.run({"--counts", "no/such/dir/c.csv", "a.log"});
  EXPECT_EQ(missing.standardError,
            "ppm: error: write no/such/dir/c.csv: no such file or directory\n");
  EXPECT_EQ(missing.exitStatus, 2);
  fs::create_directory(work.path() / "dir.csv");
  const ToolOutcome directory = work.run({"--counts", "dir.csv", "a.log"});
  EXPECT_EQ(directory.standardError, "ppm: error: write dir.csv: is a directory\n");
  EXPECT_EQ(directory.exitStatus, 2);
  EXPECT_TRUE(fs::is_empty(work.path() / "dir.csv"));

  // A file replaced keeps its mode; one that cannot be replaced stays as it was, and no
  // temporary file is left beside it.
  fs::create_directory(work.path() / "out");
  writeFile(work.path() / "out" / "c.csv", "old");
  ::chmod((work.path() / "out" / "c.csv").c_str(), 0640);
  ASSERT_EQ(work.run({"--counts", "out/c.csv", "a.log"}).exitStatus, 0);
  EXPECT_NE(readFile(work.path() / "out" / "c.csv"), "old");
  EXPECT_EQ(fs::status(work.path() / "out" / "c.csv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  if (::geteuid() != 0) {  // root writes into any directory
    writeFile(work.path() / "out" / "c.csv", "old");
    fs::permissions(work.path() / "out", fs::perms::owner_read | fs::perms::owner_exec);
    const ToolOutcome locked = work.run({"--counts", "out/c.csv", "a.log"});
    EXPECT_EQ(locked.standardError, "ppm: error: write out/c.csv: permission denied\n");
    EXPECT_EQ(locked.exitStatus, 2);
    EXPECT_EQ(readFile(work.path() / "out" / "c.csv"), "old");
    fs::permissions(work.path() / "out", fs::perms::owner_all);
  }
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(work.path() / "out")) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
