// The whole program on logs from standard input and on compressed logs: the same output and
// chart as the plain file, and damage as the read failure. The compressed logs are made by the
// gzip and zstd commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kUntouched = "an older chart";

struct RunResult {
  ToolOutcome outcome;
  std::string chart;  ///< ppm.png after the run
};

/// Runs the tool in a fresh directory holding an older ppm.png and the file `fileName` with
/// `bytes` (no file when the name is empty); `argument` names the log, `input` is standard
/// input.
RunResult runIn(const std::string& fileName, const std::string& bytes, const std::string& argument,
          const std::string& input = "") {
  TemporaryDirectory work;
  writeFile(work.path() / "ppm.png", kUntouched);
  if (!fileName.empty()) writeFile(work.path() / fileName, bytes);
  ToolOutcome outcome = runToolProcess(
      {.arguments = {argument}, .workingDirectory = work.path(), .standardInput = input});
  return {outcome, readFile(work.path() / "ppm.png")};
}

/// The bytes that the shell command writes on standard output, given `input` on its standard
/// input.
std::string shellOutput(const std::string& command, const std::string& input) {
  ToolOutcome outcome = runToolProcess(
      {.executable = "/bin/sh", .arguments = {"-c", command}, .word0 = "sh",
       .standardInput = input});
  EXPECT_EQ(outcome.exitStatus, 0) << command << ": " << outcome.standardError;
  return outcome.standardOutput;
}

std::string sampleLog() {
  std::string log = "START\nbad,tick\n";
  for (long long i = 0; i < 5000; ++i)
    log += std::to_string(i * 1'300'000'000LL) + ",ABX,B," + std::to_string(i % 97) + "\n";
  return log + "START,\n0,after restart\n99,unterminated";
}

void expectSameRun(const RunResult& got, const RunResult& expected, const std::string& what) {
  EXPECT_TRUE(got.outcome.standardOutput == expected.outcome.standardOutput) << what;
  EXPECT_EQ(got.outcome.standardError, expected.outcome.standardError) << what;
  EXPECT_EQ(got.outcome.exitStatus, expected.outcome.exitStatus) << what;
  EXPECT_TRUE(got.chart == expected.chart) << what << ": ppm.png differs";
}

TEST(InputRun, StandardInputAndCompressedLogsEqualThePlainFile) {
  const std::string log = sampleLog();
  const RunResult plain = runIn("replay.log", log, "replay.log");
  ASSERT_EQ(plain.outcome.exitStatus, 0);
  ASSERT_NE(plain.chart, kUntouched);

  expectSameRun(runIn("", "", "-", log), plain, "the log through a pipe");

  const std::string half = log.substr(0, log.find("\n", log.size() / 2) + 1);
  const std::string rest = log.substr(half.size());
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"gzip", shellOutput("gzip -c", log)},
      {"two gzip members", shellOutput("gzip -c", half) + shellOutput("gzip -9c", rest)},
#if PPM_TEST_ZSTD
      {"zstd", shellOutput("zstd -q -c", log)},
      {"two zstd frames", shellOutput("zstd -q -c", half) + shellOutput("zstd -q -19 -c", rest)},
#endif
  };
  for (const Case& c : cases) {
    // Whatever the file's name; and through standard input.
    expectSameRun(runIn("replay.log", c.bytes, "replay.log"), plain, c.name);
    expectSameRun(runIn("", "", "-", c.bytes), plain, std::string(c.name) + " on standard input");
  }
}

TEST(InputRun, CutGzipStopsAfterTheLinesBeforeTheCut) {
  const std::string log = sampleLog();
  const RunResult plain = runIn("replay.log", log, "replay.log");
  const std::string progress = plain.outcome.standardOutput.substr(
      0, plain.outcome.standardOutput.find("\n0, ") + 1);  // before the listing
  const std::string compressed = shellOutput("gzip -c", log);
  // Inside the header, the first block, the middle, and the trailer.
  for (size_t cut : {size_t{2}, size_t{5}, size_t{12}, size_t{200}, compressed.size() / 2,
                     compressed.size() - 4}) {
    RunResult run = runIn("replay.log.gz", compressed.substr(0, cut), "replay.log.gz");
    EXPECT_EQ(run.outcome.standardError,
              "ppm: error: read replay.log.gz: unexpected end of compressed data\n")
        << "cut at " << cut;
    EXPECT_EQ(run.outcome.exitStatus, 2);
    EXPECT_TRUE(progress.starts_with(run.outcome.standardOutput)) << "cut at " << cut;
    EXPECT_EQ(run.chart, kUntouched);
  }
  // Standard input is named "-".
  RunResult cut = runIn("", "", "-", compressed.substr(0, compressed.size() / 2));
  EXPECT_EQ(cut.outcome.standardError, "ppm: error: read -: unexpected end of compressed data\n");
}

TEST(InputRun, GzipMagicBeforeOtherBytesIsDamagedData) {
  RunResult run = runIn("replay.log", "\x1f\x8b" "0,a\n60000000000,b\n", "replay.log");
  EXPECT_EQ(run.outcome.standardOutput, "");
  EXPECT_EQ(run.outcome.standardError, "ppm: error: read replay.log: unknown compression method\n");
  EXPECT_EQ(run.outcome.exitStatus, 2);
  EXPECT_EQ(run.chart, kUntouched);
}

}  // namespace
