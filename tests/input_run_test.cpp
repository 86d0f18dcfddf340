// The whole program on logs from standard input and on compressed logs: the same output and
// chart as the plain file, and damage as the read failure. The compressed logs are made by the
// gzip and zstd commands.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
#if PPM_HAVE_ZSTD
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
  RunResult run = runIn("replay.log",
                        "\x1f\x8b"
                        "0,a\n60000000000,b\n",
                        "replay.log");
  EXPECT_EQ(run.outcome.standardOutput, "");
  EXPECT_EQ(run.outcome.standardError, "ppm: error: read replay.log: unknown compression method\n");
  EXPECT_EQ(run.outcome.exitStatus, 2);
  EXPECT_EQ(run.chart, kUntouched);
}

TEST(InputRun, ALogThatIsStandardOutputIsRefusedBeforeReading) {
  // `ppm app.log >> app.log` with a bad tick in the log would read its own reports back without
  // end; the same file as standard input too.
  const std::string log = "bad,tick\n0,a\n60000000000,b\n";
  for (const std::string argument : {"app.log", "-"}) {
    TemporaryDirectory work;
    writeFile(work.path() / "ppm.png", kUntouched);
    const fs::path file = work.path() / "app.log";
    writeFile(file, log);
    ToolOutcome outcome = runToolProcess(
        {.arguments = {argument}, .workingDirectory = work.path(), .inChild = [&file, &argument] {
           int appended = ::open(file.c_str(), O_WRONLY | O_APPEND);
           ::dup2(appended, STDOUT_FILENO);
           if (argument == "-") ::dup2(::open(file.c_str(), O_RDONLY), STDIN_FILENO);
         }});
    EXPECT_EQ(outcome.standardError,
              "ppm: error: read " + argument + ": input file is output file\n");
    EXPECT_EQ(outcome.exitStatus, 2);
    EXPECT_EQ(readFile(file), log) << "nothing written";
    EXPECT_EQ(readFile(work.path() / "ppm.png"), kUntouched);
  }
  // Standard output to another file is no reason to refuse.
  TemporaryDirectory work;
  writeFile(work.path() / "app.log", log);
  const fs::path output = work.path() / "out.txt";
  writeFile(output, "");
  ToolOutcome outcome = runToolProcess(
      {.arguments = {"app.log"}, .workingDirectory = work.path(), .inChild = [&output] {
         ::dup2(::open(output.c_str(), O_WRONLY | O_APPEND), STDOUT_FILENO);
       }});
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
  EXPECT_TRUE(readFile(output).starts_with("invalid tick: 'bad'"));
}

TEST(InputRun, NonBlockingStandardStreamsLoseNothing) {
  // A parent may leave a pipe non-blocking: reads and writes that would block wait instead.
  std::string log;
  for (long long i = 0; i < 40'000; ++i)
    log += std::to_string(i * 60'000'000'000LL) + ",R," + std::to_string(i % 13) + "\n";
  const RunResult plain = runIn("replay.log", log, "replay.log");
  ASSERT_EQ(plain.outcome.exitStatus, 0);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    TemporaryDirectory work;
    ToolOutcome outcome = runToolProcess(
        {.arguments = {"-"},
         .workingDirectory = work.path(),
         .standardInput = log,
         .inChild = [fd] { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }});
    EXPECT_EQ(outcome.standardError, "") << "descriptor " << fd;
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_TRUE(outcome.standardOutput == plain.outcome.standardOutput) << "descriptor " << fd;
    EXPECT_TRUE(readFile(work.path() / "ppm.png") == plain.chart);
  }
}

}  // namespace
