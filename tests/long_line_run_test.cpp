// The whole program on lines of 300 MB, plain and compressed (gzip, bzip2), under an address-
// space limit of 256 MiB: a record's payload is never kept, so the record counts; a bad tick's
// line is kept beyond memory in an unlinked temporary file, so its report is whole. The log
// comes through a pipe from a generator, so that no such file is ever written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunk = 1'000'000;
constexpr size_t kChunks = 300;  ///< the payload: 300 MB of 'x'
const std::string kTail = "0,a\n60000000000,b\n";

/// A log of one long line and a short tail, as the three parts that the generator writes: the
/// head once, the chunk `chunks` times, the end once (each a member of its own when compressed).
struct LogParts {
  std::string head, chunk, end;
  size_t chunks = kChunks;
};

/// The parts of the log whose long line starts with `first` (its first field and comma),
/// compressed by `compress` ("" for none, or a command such as "gzip -c").
LogParts logParts(const std::string& first, const std::string& compress, const fs::path& dir) {
  LogParts plain{first, std::string(kChunk, 'x'), "\n" + kTail};
  if (compress.empty()) return plain;
  LogParts compressed;
  for (auto [text, part] :
       {std::pair{&plain.head, &compressed.head}, std::pair{&plain.chunk, &compressed.chunk},
        std::pair{&plain.end, &compressed.end}}) {
    writeFile(dir / "part", *text);
    ToolOutcome made = runShell(compress + " part > part.z", dir);
    EXPECT_EQ(made.exitStatus, 0) << made.standardError;
    *part = readFile(dir / "part.z");
  }
  fs::remove(dir / "part");
  fs::remove(dir / "part.z");
  return compressed;
}

/// Writes the log's parts to `fd`; false when a write fails.
bool writeLog(int fd, const LogParts& parts) {
  auto put = [fd](const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      ssize_t written = write(fd, bytes.data() + at, bytes.size() - at);
      if (written <= 0) return false;
      at += static_cast<size_t>(written);
    }
    return true;
  };
  if (!put(parts.head)) return false;
  for (size_t i = 0; i < parts.chunks; ++i) {
    if (!put(parts.chunk)) return false;
  }
  return put(parts.end);
}

/// In the tool's child: standard output into `output`, and the address-space limit.
void redirectAndLimit(const fs::path& output) {
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
  // The address sanitizer's reservations and an emulator's do not fit under the limit: there
  // the run is unlimited, and shows the outcome only.
  if (!kAddressSanitizer && !toolRunsUnderEmulator()) {
    rlimit limit{rlim_t{256} << 20, rlim_t{256} << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
}

/// In the tool's child: a generator writing the log into a pipe that becomes standard input,
/// then as redirectAndLimit.
void feedAndLimit(const LogParts& parts, const fs::path& output) {
  int ends[2];
  if (pipe(ends) != 0) _exit(126);
  if (fork() == 0) {
    signal(SIGPIPE, SIG_DFL);
    close(ends[0]);
    writeLog(ends[1], parts);
    _exit(0);
  }
  close(ends[1]);
  dup2(ends[0], STDIN_FILENO);
  close(ends[0]);
  redirectAndLimit(output);
}

/// Whether the file holds `prefix`, `count` bytes `byte`, then `suffix`, read a chunk at a time.
bool fileHolds(const fs::path& file, const std::string& prefix, char byte, size_t count,
               const std::string& suffix) {
  if (fs::file_size(file) != prefix.size() + count + suffix.size()) return false;
  std::ifstream in(file, std::ios::binary);
  std::string got(prefix.size(), '\0');
  if (!in.read(got.data(), static_cast<std::streamsize>(got.size())) || got != prefix) return false;
  const std::string run(kChunk, byte);
  for (size_t left = count; left > 0;) {
    size_t size = std::min(left, run.size());
    got.resize(size);
    if (!in.read(got.data(), static_cast<std::streamsize>(size)) || got != run.substr(0, size))
      return false;
    left -= size;
  }
  got.resize(suffix.size());
  return in.read(got.data(), static_cast<std::streamsize>(got.size())) && got == suffix;
}

// Through a pipe, plain and compressed; and a plain file, which is counted on as many threads
// as fit under the limit. Each way a test of its own, that run side by side.
class LinesOf300Megabytes : public testing::TestWithParam<const char*> {};

TEST_P(LinesOf300Megabytes, UnderA256MebibyteLimit) {
  const std::string compress = GetParam();
  for (bool badTick : {false, true}) {
    const std::string what = (compress.empty() ? "plain" : compress) +
                             (badTick ? ", a bad tick's line" : ", a record's payload");
    TemporaryDirectory dir;
    const bool asFile = compress == "file";
    const LogParts parts = logParts(badTick ? "bad," : "5,", asFile ? "" : compress, dir.path());
    const fs::path output = dir.path() / "stdout";
    const fs::path logFile = dir.path() / "long.log";
    if (asFile) {
      int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_TRUE(writeLog(fd, parts));
      close(fd);
    }
    ToolOutcome outcome = runToolProcess(
        {.arguments =
             asFile ? std::vector<std::string>{logFile.string()} : std::vector<std::string>{"-"},
         .workingDirectory = dir.path(),
         .environment = {{"TMPDIR", dir.path().string()}},
         .inChild = [&] { asFile ? redirectAndLimit(output) : feedAndLimit(parts, output); }});
    if (asFile) fs::remove(logFile);
    EXPECT_EQ(outcome.standardError, "") << what;
    EXPECT_EQ(outcome.exitStatus, 0) << what;
    if (badTick) {
      EXPECT_TRUE(fileHolds(output, "invalid tick: 'bad'\n\n\nbad,", 'x', kChunk * kChunks,
                            "\nppm=1\n0, 1\n1, 1\n"))
          << what << ": the report, then the progress line and the listing";
    } else {
      EXPECT_EQ(readFile(output), "ppm=2\n0, 2\n1, 1\n") << what;
    }
    // The temporary file went with the run: the folder holds what the run wrote, nothing more.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ppm.png", "stdout"})) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(LongLineRun, LinesOf300Megabytes,
                         testing::Values("", "gzip -1 -c", "bzip2 -1 -c", "file"),
                         [](const auto& info) {
                           const std::string way = info.param;
                           return way.empty() ? std::string("plain") : way.substr(0, way.find(' '));
                         });

TEST(LongLineRun, ABadTickBeyondMemoryWithoutItsTemporaryFileIsTheFailure) {
  // 70 MB: beyond what memory keeps, in a temporary folder that does not exist.
  TemporaryDirectory dir;
  const LogParts parts{"0,a\nbad,", std::string(kChunk, 'x'), "\n" + kTail, 70};
  const fs::path output = dir.path() / "stdout";
  const fs::path missing = dir.path() / "missing";
  ToolOutcome outcome = runToolProcess({.arguments = {"-"},
                                        .workingDirectory = dir.path(),
                                        .environment = {{"TMPDIR", missing.string()}},
                                        .inChild = [&] { feedAndLimit(parts, output); }});
  EXPECT_EQ(outcome.standardError, "ppm: error: read -: make a temporary file in " +
                                       missing.string() + ": no such file or directory\n");
  EXPECT_EQ(outcome.exitStatus, 2);
  EXPECT_EQ(readFile(output), "");
  EXPECT_FALSE(fs::exists(dir.path() / "ppm.png"));
}

}  // namespace
