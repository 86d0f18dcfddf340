// A large plain log counted on several threads, and the same log compressed in members that are
// decoded and counted on them, print, list and chart exactly what one thread does, whatever the
// options; and so do those files cut or damaged, up to the same failure.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tool_process.h"

namespace {

/// Some 6 MiB of records over a few hundred windows, with restarts, bad ticks, CRLF line ends,
/// lines to trim, a window that goes back, and an unterminated last line.
std::string largeLog() {
  std::mt19937_64 random(34);
  std::string log;
  int64_t second = 0;
  while (log.size() < (size_t{6} << 20)) {
    const uint64_t pick = random() % 1000;
    second += static_cast<int64_t>(random() % 3);
    const std::string tick = std::to_string(second * 1'000'000'000 + 123);
    if (pick == 0) {
      log += "START,restart\n";
      second = static_cast<int64_t>(random() % 30);
    } else if (pick == 1) {
      log += "bad" + std::to_string(log.size()) + ",x\n";
    } else if (pick == 2) {
      log += tick + ",crlf\r\n";
    } else if (pick == 3) {
      log += "\t" + tick + ",tab\n";
    } else if (pick == 4) {
      log += std::to_string(second / 2 * 1'000'000'000) + ",back\n";
    } else {
      log += tick + ",record,with,fields\n";
    }
  }
  return log + "60000000000,unterminated";
}

struct RunResult {
  ToolOutcome outcome;
  std::string chart;
};

RunResult runOn(const std::filesystem::path& log, std::vector<std::string> options,
                const std::string& threads, const std::string& standardInput = {}) {
  TemporaryDirectory work;
  options.push_back("--threads=" + threads);
  options.push_back(log.string());
  ToolOutcome outcome = runToolProcess(
      {.arguments = options, .workingDirectory = work.path(), .standardInput = standardInput});
  std::string chart;
  if (std::filesystem::exists(work.path() / "ppm.png")) chart = readFile(work.path() / "ppm.png");
  return {outcome, chart};
}

// Each set of options a test of its own, that run side by side.
class EveryOption : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(EveryOption, GivesWhatOneThreadGives) {
  TemporaryDirectory logs;
  const std::filesystem::path log = logs.path() / "large.log";
  writeFile(log, largeLog());
  const std::vector<std::string>& options = GetParam();
  const RunResult one = runOn(log, options, "1");
  ASSERT_EQ(one.outcome.exitStatus, 0);
  ASSERT_NE(one.outcome.standardOutput.find("invalid tick"), std::string::npos);
  for (const char* threads : {"2", "7"}) {
    const RunResult several = runOn(log, options, threads);
    EXPECT_EQ(several.outcome.standardOutput, one.outcome.standardOutput) << threads;
    EXPECT_EQ(several.outcome.standardError, one.outcome.standardError) << threads;
    EXPECT_EQ(several.outcome.exitStatus, one.outcome.exitStatus) << threads;
    EXPECT_EQ(several.chart, one.chart) << threads;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ParallelRun, EveryOption,
    testing::Values(std::vector<std::string>{}, std::vector<std::string>{"-q"},
                    std::vector<std::string>{"--zeros"}, std::vector<std::string>{"-w", "10s"},
                    std::vector<std::string>{"--size", "500x300", "--no-markers"}),
    [](const auto& info) { return wordsAsName(info.param); });

TEST(ParallelRun, StandardInputThatIsAFileAndWithTheProgressLine) {
  TemporaryDirectory logs;
  const std::filesystem::path log = logs.path() / "large.log";
  writeFile(log, largeLog());
  const RunResult one = runOn(log, {}, "1");
  // "-" redirected from the file is read in chunks too.
  TemporaryDirectory work;
  ToolOutcome fromInput = runToolProcess(
      {.arguments = {"--threads", "4", "-"}, .workingDirectory = work.path(), .inChild = [&] {
         FILE* file = std::freopen(log.c_str(), "r", stdin);
         ASSERT_NE(file, nullptr);
       }});
  EXPECT_EQ(fromInput.standardOutput, one.outcome.standardOutput);
  EXPECT_EQ(readFile(work.path() / "ppm.png"), one.chart);
  // With the progress line fed from the workers' reads (its counts are tested with the
  // counting itself).
  const RunResult shown = runOn(log, {"--progress=always"}, "4");
  EXPECT_EQ(shown.outcome.standardOutput, one.outcome.standardOutput);
  EXPECT_EQ(shown.outcome.exitStatus, 0);
}

/// Runs the command in `dir` with the shell, for the compressors' tools.
void shellIn(const std::filesystem::path& dir, const std::string& command) {
  const ToolOutcome made = runShell(command, dir);
  ASSERT_EQ(made.exitStatus, 0) << command << ": " << made.standardError;
}

TEST(ParallelRun, LogsCompressedInMembersGiveWhatOneThreadGives) {
  // Several members per run of them decoded ahead, and several runs: bgzip's blocks, zstd
  // frames and bzip2 streams of 1 MB of text each, pzstd's frames; each whole, cut in the
  // middle and with a byte changed a third of the way in.
  TemporaryDirectory logs;
  writeFile(logs.path() / "large.log", largeLog());
  shellIn(logs.path(),
          "bgzip -c large.log > bgzip.gz && pzstd -q -p 2 -c large.log > pzstd.zst && "
          "split -b 1000000 large.log piece. && for p in piece.*; do zstd -q -c $p; done "
          "> frames.zst && head -c 2000000 large.log | split -b 300000 - small. && "
          "for p in small.*; do bzip2 -1 -c $p; done > streams.bz2 && "
          "for f in bgzip.gz pzstd.zst frames.zst streams.bz2; do s=$(wc -c < $f); "
          "head -c $((s / 2)) $f > cut.$f; cp $f damaged.$f; "
          "printf 'U' | dd of=damaged.$f bs=1 seek=$((s / 3)) conv=notrunc 2>/dev/null; done");
  std::vector<std::string> names = {"bgzip.gz"};
  if (PPM_HAVE_ZSTD) names.insert(names.end(), {"pzstd.zst", "frames.zst"});
  if (PPM_HAVE_BZIP2) names.emplace_back("streams.bz2");
  for (const std::string& name : names) {
    for (const std::string& file : {name, "cut." + name, "damaged." + name}) {
      for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-q"}}) {
        const RunResult one = runOn(logs.path() / file, options, "1");
        const RunResult several = runOn(logs.path() / file, options, "7");
        const std::string what = file + (options.empty() ? "" : " -q");
        EXPECT_EQ(several.outcome.standardOutput, one.outcome.standardOutput) << what;
        EXPECT_EQ(several.outcome.standardError, one.outcome.standardError) << what;
        EXPECT_EQ(several.outcome.exitStatus, one.outcome.exitStatus) << what;
        EXPECT_EQ(several.chart, one.chart) << what;
        EXPECT_EQ(one.outcome.exitStatus, file == name ? 0 : 2) << what;
      }
    }
  }
}

}  // namespace
