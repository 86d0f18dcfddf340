// The whole program on logs compressed by the installed tools (gzip, pigz, bgzip, Python's gzip,
// zstd, pzstd, xz, bzip2, lz4), at several levels and options, in members of mixed formats, padded,
// with flipped flags, trailing bytes and cuts: `ppm FILE` must give what `TOOL -dc FILE | ppm -`
// gives (standard output, standard error with the path made uniform, exit status, ppm.png),
// also with the file delivered through a pipe 1, 3, 4095 or 4097 bytes a read; where the tool
// refuses the file, or ignores trailing garbage, ppm stops with its read failure after a part
// of that output.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tally/test_deflate.h"
#include "tool_process.h"

namespace fs = std::filesystem;

namespace {

const std::string kUntouched = "an older chart";

/// A small log of a few windows with restarts, CRLF line ends, bad ticks and an unterminated
/// last line.
std::string smallLog() {
  std::string log = "START,\r\n";
  for (long long i = 0; i < 160; ++i) {
    log += std::to_string(i * 2'100'000'000LL) + ",ABX," + std::to_string(i % 97) +
           (i % 3 == 0 ? "\r\n" : "\n");
    if (i == 70) log += "12x,bad tick\nSTART,again\n";
  }
  return log + "7,unterminated";
}

/// A log of 30,000 records in 40 windows whose fields vary, so that it compresses to some tens
/// of kilobytes: its members cross many reads.
std::string mediumLog() {
  std::string log;
  unsigned state = 12345;
  for (long long i = 0; i < 30'000; ++i) {
    state = state * 1103515245u + 12345u;
    log += std::to_string(i * 80'000'000LL) + ",F," + std::to_string(state >> 8) + "," +
           std::to_string(state % 1000) + "\n";
  }
  return log;
}

/// A log of 100,000 one-minute windows.
std::string windowsLog() {
  std::string log;
  for (long long i = 0; i < 100'000; ++i)
    log += std::to_string(i * 60'000'000'000LL + i % 7) + ",R," + std::to_string(i % 13) + "\n";
  return log;
}

std::string littleEndian(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

/// The text as raw deflate data, or, with `zlibWrapper`, as a zlib stream.
std::string deflated(const std::string& text, bool zlibWrapper = false) {
  return deflateText(text, zlibWrapper ? 15 : -15);
}

/// A gzip member of the text whose header has a name of `nameSize` bytes and a header CRC
/// (which no tool here writes); with `damaged`, a wrong header CRC.
std::string headerCrcMember(const std::string& text, size_t nameSize, bool damaged = false) {
  std::string header = std::string("\x1f\x8b\x08\x0a\0\0\0\0\0\x03", 10) +
                       std::string(nameSize, 'n') + std::string(1, '\0');
  uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size()));
  header += littleEndian(static_cast<uint32_t>(crc & 0xFFFF) ^ (damaged ? 1 : 0), 2);
  uLong textCrc =
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  return header + deflated(text) + littleEndian(static_cast<uint32_t>(textCrc), 4) +
         littleEndian(static_cast<uint32_t>(text.size()), 4);
}

/// The files every case is made from, written once.
class Sources {
 public:
  Sources() {
    const std::string small = smallLog();
    writeFile(dir_.path() / "small.log", small);
    writeFile(dir_.path() / "medium.log", mediumLog());
    writeFile(dir_.path() / "windows.log", windowsLog());
    writeFile(dir_.path() / "hcrc.gz", headerCrcMember(small, 8));
    // A 5000-byte name: the header crosses the file's 4096-byte reads.
    writeFile(dir_.path() / "hcrc-long.gz", headerCrcMember(small, 5000));
    writeFile(dir_.path() / "hcrc-bad.gz", headerCrcMember(small, 8, true));
    writeFile(dir_.path() / "zlib.z", deflated("0,a zlib stream\n", true));
  }
  const fs::path& path() const { return dir_.path(); }

 private:
  TemporaryDirectory dir_;
};

const Sources& sources() {
  static const Sources made;
  return made;
}

struct RunResult {
  ToolOutcome outcome;
  std::string chart;  ///< ppm.png after the run
};

/// Feeds `bytes` into a pipe `chunk` bytes at a time, each write only once the reader has
/// taken the one before, so that every read of the pipe gets at most `chunk` bytes. Runs in a
/// child of the tool's process, which it makes the pipe's reader as its standard input.
void feedThroughPipe(const std::string& bytes, size_t chunk) {
  int ends[2];
  if (pipe(ends) != 0) _exit(126);
  if (fork() == 0) {
    signal(SIGPIPE, SIG_DFL);  // the tool may stop reading: the writer just ends
    close(ends[0]);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      size_t size = std::min(chunk, bytes.size() - at);
      if (write(ends[1], bytes.data() + at, size) != static_cast<ssize_t>(size)) _exit(0);
      for (;;) {
        int queued = 0;
        if (ioctl(ends[1], FIONREAD, &queued) != 0 || queued == 0) break;
        pollfd closed{ends[1], 0, 0};
        if (poll(&closed, 1, 0) > 0 && (closed.revents & POLLERR) != 0) _exit(0);
        timespec pause{0, 20'000};
        nanosleep(&pause, nullptr);
      }
    }
    _exit(0);
  }
  close(ends[1]);
  dup2(ends[0], STDIN_FILENO);
  close(ends[0]);
}

/// Runs ppm in a fresh directory holding an older ppm.png: on `argument`, with `input` on
/// standard input, delivered `chunk` bytes a read when `chunk` is not 0.
RunResult runPpm(const std::string& argument, const fs::path& file, const std::string& input,
                 size_t chunk = 0) {
  TemporaryDirectory work;
  writeFile(work.path() / "ppm.png", kUntouched);
  if (!file.empty()) fs::copy_file(file, work.path() / argument);
  ToolInvocation invocation{.arguments = {argument}, .workingDirectory = work.path()};
  if (chunk == 0) {
    invocation.standardInput = input;
  } else {
    invocation.inChild = [&input, chunk] { feedThroughPipe(input, chunk); };
  }
  ToolOutcome outcome = runToolProcess(invocation);
  return {outcome, readFile(work.path() / "ppm.png")};
}

/// The failure's text with the log's name made "LOG".
std::string uniformPath(std::string text, const std::string& path) {
  std::string from = "read " + path + ":";
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    text.replace(at, from.size(), "read LOG:");
  return text;
}

/// Through which pipes a case's file is read too: 4095 and 4097 bytes a read, or also 1 and 3
/// (for small files), or none (the long listing of 100,000 windows makes each run slower).
enum class Pipes { large, all, none };

struct Case {
  std::string name;
  std::string make;  ///< shell command writing the file `f` from small.log, medium.log, windows.log
  std::string tool;  ///< the decompressor, as "TOOL -dc" (`f` is appended)
  Pipes pipes = Pipes::large;
  const char* format = "";  ///< a format the build may lack: the case then expects that stop
};

bool buildReads(const std::string& format) {
  if (format == "zstd") return PPM_HAVE_ZSTD != 0;
  if (format == "xz") return PPM_HAVE_XZ != 0;
  if (format == "bzip2") return PPM_HAVE_BZIP2 != 0;
  if (format == "lz4") return PPM_HAVE_LZ4 != 0;
  if (format == "lzma") return PPM_HAVE_XZ != 0;
  return true;
}

/// The run of `ppm -` on each text, made once.
const RunResult& expectedRun(const std::string& text) {
  static std::map<std::string, RunResult> runs;
  auto found = runs.find(text);
  if (found == runs.end()) found = runs.emplace(text, runPpm("-", {}, text)).first;
  return found->second;
}

void expectSameRun(const RunResult& got, const std::string& gotPath, const RunResult& expected,
                   const std::string& expectedPath, const std::string& what) {
  EXPECT_TRUE(got.outcome.standardOutput == expected.outcome.standardOutput) << what;
  EXPECT_EQ(uniformPath(got.outcome.standardError, gotPath),
            uniformPath(expected.outcome.standardError, expectedPath))
      << what;
  EXPECT_EQ(got.outcome.exitStatus, expected.outcome.exitStatus) << what;
  EXPECT_TRUE(got.chart == expected.chart) << what << ": ppm.png differs";
}

void checkCase(const Case& c) {
  TemporaryDirectory dir;
  ToolOutcome made =
      runShell("ln '" + sources().path().string() + "'/* . && " + c.make, dir.path());
  ASSERT_EQ(made.exitStatus, 0) << c.name << ": " << made.standardError;
  const fs::path file = dir.path() / "f";
  const std::string bytes = readFile(file);
  ToolOutcome tool = runShell(c.tool + " f", dir.path());
  const RunResult& expected = expectedRun(tool.standardOutput);
  const std::string path = "log.c";
  RunResult got = runPpm(path, file, "");

  if (!buildReads(c.format)) {
    EXPECT_EQ(got.outcome.standardError, "ppm: error: read " + path + ": " + c.format +
                                             "-compressed data, which this build cannot read\n")
        << c.name;
    EXPECT_EQ(got.outcome.exitStatus, 2) << c.name;
    return;
  }
  const bool refused =
      tool.exitStatus != 0 || tool.standardError.find("trailing garbage") != std::string::npos;
  if (refused) {
    // The read failure, after a part of what the tool's output gives; no listing, no chart.
    EXPECT_TRUE(got.outcome.standardError.starts_with("ppm: error: read " + path + ": "))
        << c.name << ": " << got.outcome.standardError;
    EXPECT_EQ(got.outcome.exitStatus, 2) << c.name;
    EXPECT_TRUE(expected.outcome.standardOutput.starts_with(got.outcome.standardOutput)) << c.name;
    EXPECT_EQ(got.chart, kUntouched) << c.name;
  } else {
    expectSameRun(got, path, expected, "-", c.name);
  }
  std::vector<size_t> chunks;
  if (c.pipes == Pipes::all) chunks = {1, 3, 4095, 4097};
  if (c.pipes == Pipes::large) chunks = {4095, 4097};
  for (size_t chunk : chunks) {
    if (chunk >= bytes.size()) continue;  // one read of the whole file, as above
    RunResult piped = runPpm("-", {}, bytes, chunk);
    expectSameRun(piped, "-", got, path,
                  c.name + ", through a pipe of " + std::to_string(chunk) + " bytes a read");
  }
}

/// Sets header flag bits of the gzip file g.
std::string withFlags(const std::string& bits) {
  return "{ head -c 3 g; printf '\\" + bits + "'; tail -c +5 g; } > f";
}

TEST(CompressedLog, GzipAsGzipAndPigzReadIt) {
  const std::vector<Case> cases = {
      {"gzip", "gzip -c small.log > f", "gzip -dc", Pipes::all},
      {"gzip -1, 100,000 windows", "gzip -1 -c windows.log > f", "gzip -dc", Pipes::none},
      {"gzip -9 -n", "gzip -9 -n -c medium.log > f", "gzip -dc"},
      {"gzip -N", "gzip -N -c small.log > f", "gzip -dc"},
      {"Python's gzip",
       "python3 -c \"import gzip,sys; sys.stdout.buffer.write(gzip.compress("
       "open('medium.log','rb').read()))\" > f",
       "gzip -dc"},
      {"pigz", "pigz -c medium.log > f", "pigz -dc"},
      {"pigz -i --rsyncable", "pigz -i --rsyncable -c medium.log > f", "pigz -dc"},
      {"pigz -11", "pigz -11 -c small.log > f", "pigz -dc"},
      {"pigz -0", "pigz -0 -c small.log > f", "pigz -dc"},
      {"pigz -b 32", "pigz -b 32 -c medium.log > f", "pigz -dc"},
      // bgzip's blocks, whose sizes let them be decoded on several threads. Damaged, they
      // are read as gzip reads them: bgzip gives only the blocks before a damaged one, and
      // believes the sizes.
      {"bgzip", "bgzip -c small.log > f", "bgzip -dc", Pipes::all},
      {"bgzip -@ 2 -l 9, 100,000 windows", "bgzip -@ 2 -l 9 -c windows.log > f", "bgzip -dc",
       Pipes::none},
      {"bgzip, then a gzip member", "{ bgzip -c medium.log; gzip -c small.log; } > f", "gzip -dc"},
      {"bgzip, cut", "bgzip -c medium.log | head -c 100000 > f", "gzip -dc"},
      {"bgzip, a byte changed",
       "bgzip -c medium.log > f && printf U | dd of=f bs=1 "
       "seek=150000 conv=notrunc 2>/dev/null",
       "gzip -dc"},
      {"bgzip, a block size changed",
       "bgzip -c medium.log > f && printf '\\377' | "
       "dd of=f bs=1 seek=16 conv=notrunc 2>/dev/null",
       "gzip -dc"},
  };
  for (const Case& c : cases) checkCase(c);
}

TEST(CompressedLog, GzipHeadersPaddingAndTrailingBytesAsGzipReadsThem) {
  const std::vector<Case> cases = {
      {"a header CRC", "cat hcrc.gz > f", "gzip -dc", Pipes::all},
      {"a header CRC and a long name", "cat hcrc-long.gz > f", "gzip -dc"},
      {"a second member's header across reads", "gzip -c medium.log | cat - hcrc-long.gz > f",
       "gzip -dc"},
      {"a wrong header CRC", "cat hcrc-bad.gz > f", "gzip -dc"},
      {"reserved flag 0x20", "gzip -c small.log > g && " + withFlags("040"), "gzip -dc"},
      {"reserved flag 0x40", "gzip -c small.log > g && " + withFlags("100"), "gzip -dc"},
      {"reserved flag 0x80", "gzip -c small.log > g && " + withFlags("200"), "gzip -dc"},
      {"one zero after the member", "{ gzip -c small.log; head -c 1 /dev/zero; } > f", "gzip -dc"},
      {"5000 zeros after two members",
       "{ gzip -c medium.log; gzip -c small.log; head -c 5000 /dev/zero; } > f", "gzip -dc"},
      {"zeros, then a member", "{ gzip -c small.log; head -c 8 /dev/zero; gzip -c small.log; } > f",
       "gzip -dc"},
      {"text after the member", "{ gzip -c small.log; echo 0,tail; } > f", "gzip -dc"},
      {"a zlib stream after the member", "gzip -c small.log | cat - zlib.z > f", "gzip -dc"},
      {"a wrong length", "gzip -c small.log > g && { head -c -1 g; printf 'x'; } > f", "gzip -dc"},
      {"cut in the header", "gzip -N -c small.log | head -c 7 > f", "gzip -dc", Pipes::all},
      {"cut in the data", "gzip -c medium.log | head -c 30000 > f", "gzip -dc"},
      {"cut in the trailer", "gzip -c small.log | head -c -3 > f", "gzip -dc"},
  };
  for (const Case& c : cases) checkCase(c);
}

TEST(CompressedLog, ZstdAsZstdReadsIt) {
  const std::vector<Case> cases = {
      {"zstd", "zstd -q -c small.log > f", "zstd -q -dc", Pipes::all, "zstd"},
      {"zstd -1", "zstd -q -1 -c medium.log > f", "zstd -q -dc", Pipes::large, "zstd"},
      {"zstd -19 from a pipe", "zstd -q -19 -c < small.log > f", "zstd -q -dc", Pipes::large,
       "zstd"},
      {"zstd --ultra -22 from a pipe: a 128 MiB window", "zstd -q --ultra -22 -c < small.log > f",
       "zstd -q -dc", Pipes::large, "zstd"},
      {"zstd --long=27", "zstd -q --long=27 -c < medium.log > f", "zstd -q -dc", Pipes::large,
       "zstd"},
      {"zstd --long=28: above the limit", "zstd -q --long=28 -c < small.log > f", "zstd -q -dc",
       Pipes::large, "zstd"},
      {"zstd -T0 --no-check", "zstd -q -T0 --no-check -c medium.log > f", "zstd -q -dc",
       Pipes::large, "zstd"},
      {"zstd --content-size --rsyncable -B4096",
       "zstd -q --content-size --rsyncable -B4096 -c medium.log > f", "zstd -q -dc", Pipes::large,
       "zstd"},
      {"pzstd: a skippable frame first", "pzstd -q -p 2 -c medium.log > f", "zstd -q -dc",
       Pipes::large, "zstd"},
      {"skippable frames between frames",
       "{ printf 'Q*M\\030\\003\\0\\0\\0abc'; zstd -q -c small.log; "
       "printf '_*M\\030\\0\\0\\0\\0'; zstd -q -c small.log; } > f",
       "zstd -q -dc", Pipes::all, "zstd"},
      {"two frames", "{ zstd -q -c medium.log; zstd -q -9 -c small.log; } > f", "zstd -q -dc",
       Pipes::large, "zstd"},
      {"zeros after the frame", "{ zstd -q -c small.log; head -c 4 /dev/zero; } > f", "zstd -q -dc",
       Pipes::large, "zstd"},
      {"text after the frame", "{ zstd -q -c small.log; echo 0,tail; } > f", "zstd -q -dc",
       Pipes::large, "zstd"},
      {"cut", "zstd -q -c medium.log | head -c 20000 > f", "zstd -q -dc", Pipes::large, "zstd"},
      // Skippable frames are skipped whatever the build reads.
      {"a cut skippable frame", "printf 'P*M\\030\\377\\0\\0\\0abc' > f", "zstd -q -dc"},
  };
  for (const Case& c : cases) checkCase(c);
}

TEST(CompressedLog, XzAsXzReadsIt) {
  const std::vector<Case> cases = {
      {"xz", "xz -c small.log > f", "xz -dc", Pipes::all, "xz"},
      {"xz -1, 100,000 windows", "xz -1 -c windows.log > f", "xz -dc", Pipes::none, "xz"},
      {"xz --check=sha256", "xz --check=sha256 -c small.log > f", "xz -dc", Pipes::large, "xz"},
      {"xz --check=none", "xz --check=none -c small.log > f", "xz -dc", Pipes::large, "xz"},
      {"xz, blocks of 4096 bytes", "xz -0 -T2 --block-size=4096 -c medium.log > f", "xz -dc",
       Pipes::large, "xz"},
      {"two xz streams with padding",
       "{ xz -c small.log; head -c 8 /dev/zero; xz -c small.log; head -c 4 /dev/zero; } > f",
       "xz -dc", Pipes::large, "xz"},
      {"xz padding not a multiple of four", "{ xz -c small.log; head -c 3 /dev/zero; } > f",
       "xz -dc", Pipes::large, "xz"},
      {"xz, cut", "xz -0 -c medium.log | head -c 10000 > f", "xz -dc", Pipes::large, "xz"},
  };
  for (const Case& c : cases) checkCase(c);
}

TEST(CompressedLog, Bzip2AndLz4AsTheirToolsReadThem) {
  const std::vector<Case> cases = {
      {"bzip2", "bzip2 -c small.log > f", "bzip2 -dc", Pipes::all, "bzip2"},
      {"bzip2 -1", "bzip2 -1 -c medium.log > f", "bzip2 -dc", Pipes::large, "bzip2"},
      {"two bzip2 streams", "{ bzip2 -c small.log; bzip2 -9 -c small.log; } > f", "bzip2 -dc",
       Pipes::large, "bzip2"},
      {"zeros after bzip2", "{ bzip2 -c small.log; head -c 4 /dev/zero; } > f", "bzip2 -dc",
       Pipes::large, "bzip2"},
      {"text after bzip2", "{ bzip2 -c small.log; echo 0,tail; } > f", "bzip2 -dc", Pipes::large,
       "bzip2"},
      {"bzip2, cut", "bzip2 -c medium.log | head -c 30000 > f", "bzip2 -dc", Pipes::large, "bzip2"},
      {"lz4", "lz4 -q -c small.log > f", "lz4 -q -dc", Pipes::all, "lz4"},
      {"lz4 -9", "lz4 -q -9 -c medium.log > f", "lz4 -q -dc", Pipes::large, "lz4"},
      {"lz4 --content-size -BD -B4", "lz4 -q --content-size -BD -B4 -c medium.log > f",
       "lz4 -q -dc", Pipes::large, "lz4"},
      {"lz4 --no-frame-crc", "lz4 -q --no-frame-crc -c small.log > f", "lz4 -q -dc", Pipes::large,
       "lz4"},
      {"two lz4 frames and a skippable one",
       "{ lz4 -q -c medium.log; printf 'T*M\\030\\002\\0\\0\\0ab'; lz4 -q -9 -c small.log; } > f",
       "lz4 -q -dc", Pipes::large, "lz4"},
      {"text after lz4", "{ lz4 -q -c small.log; echo 0,tail; } > f", "lz4 -q -dc", Pipes::large,
       "lz4"},
      {"lz4, cut", "lz4 -q -c medium.log | head -c 30000 > f", "lz4 -q -dc", Pipes::large, "lz4"},
  };
  for (const Case& c : cases) checkCase(c);
}

/// A compressed format as its file name announces it.
struct NamedFormat {
  std::string ending;    ///< the file name's ending, ".gz"
  std::string compress;  ///< the command writing small.log compressed to standard output
  std::string tool;      ///< the decompressor, as "TOOL -dc"
  size_t magicSize;
  const char* format;
  std::string notOfFormat;  ///< the words for a file of that name not of that format
  /// The first byte that makes the file no longer of its format, in octal: none, its first
  /// byte one less (a byte less in an .lzma header's properties is another valid one).
  const char* otherFirstByte = nullptr;
};

/// Shown by its format's name in the tests' names.
void PrintTo(const NamedFormat& named, std::ostream* out) { *out << named.format; }

constexpr size_t kLzmaHeader = 13;

const std::vector<NamedFormat>& namedFormats() {
  static const std::vector<NamedFormat> formats = {
      {".gz", "pigz -0 -c", "gzip -dc", 2, "gzip", "not in gzip format"},
      {".zst", "zstd -q -c", "zstd -q -dc", 4, "zstd", "unsupported format"},
      {".xz", "xz -c", "xz -dc", 6, "xz", "file format not recognized"},
      {".bz2", "bzip2 -c", "bzip2 -dc", 3, "bzip2", "not a bzip2 file"},
      {".lz4", "lz4 -q -c", "lz4 -q -dc", 4, "lz4", "unrecognized header"},
      {".lzma", "xz --format=lzma -c", "xz --format=lzma -dc", kLzmaHeader, "lzma",
       "file format not recognized", "377"},
  };
  return formats;
}

// Each format a test of its own, that run side by side.
class ALogNamedForAFormat : public testing::TestWithParam<NamedFormat> {};

TEST_P(ALogNamedForAFormat, MustBeginWithItsMagic) {
  // Each format's file cut to 0 to 5 bytes, and with its first byte changed: its own tool
  // refuses it (but lz4 takes an empty file), and so does ppm, with nothing read as text, while
  // the same bytes under another name are still told by their magic alone.
  const NamedFormat& named = GetParam();
  struct Damaged {
    std::string what;
    std::string make;  ///< from the compressed file g
    std::string failure;
  };
  std::vector<Damaged> files;
  for (size_t cut = 0; cut <= 5; ++cut) {
    std::string failure = "unexpected end of compressed data";
    if (cut >= named.magicSize && !buildReads(named.format))
      failure = std::string(named.format) + "-compressed data, which this build cannot read";
    files.push_back({"cut to " + std::to_string(cut) + " bytes",
                     "head -c " + std::to_string(cut) + " g > f", failure});
  }
  // 1f becomes 1e, 28 27, fd fc, 42 41 ("A"), 04 05; an .lzma header's 5d ff.
  const std::string firstByte = named.otherFirstByte != nullptr
                                    ? std::string(named.otherFirstByte)
                                    : "$(printf %o $(( $(od -An -tu1 -N1 g) - 1 )))";
  files.push_back({"its first byte changed",
                   "{ printf \"\\" + firstByte + "\"; tail -c +2 g; } > f", named.notOfFormat});
  files.push_back({"plain text", "cat small.log > f", named.notOfFormat});
  for (const Damaged& damaged : files) {
    const std::string what = named.format + (", " + damaged.what);
    TemporaryDirectory dir;
    ToolOutcome made = runShell("ln '" + sources().path().string() + "'/small.log . && " +
                                    named.compress + " small.log > g && " + damaged.make,
                                dir.path());
    ASSERT_EQ(made.exitStatus, 0) << what << ": " << made.standardError;
    const fs::path file = dir.path() / "f";
    ToolOutcome tool = runShell(named.tool + " f", dir.path());
    if (!(named.ending == ".lz4" && fs::file_size(file) == 0)) {
      EXPECT_NE(tool.exitStatus, 0) << what << ": " << named.tool << " takes it";
    }

    const std::string path = "log" + named.ending;
    RunResult got = runPpm(path, file, "");
    EXPECT_EQ(got.outcome.standardOutput, "") << what;
    EXPECT_EQ(got.outcome.standardError, "ppm: error: read " + path + ": " + damaged.failure + "\n")
        << what;
    EXPECT_EQ(got.outcome.exitStatus, 2) << what;
    EXPECT_EQ(got.chart, kUntouched) << what;

    // Named otherwise, or read from standard input, the bytes are what their magic says.
    RunResult other = runPpm("log.c", file, "");
    expectSameRun(other, "log.c", runPpm("-", {}, readFile(file)), "-", what + ", as log.c");
  }
}

INSTANTIATE_TEST_SUITE_P(CompressedLog, ALogNamedForAFormat, testing::ValuesIn(namedFormats()),
                         [](const auto& info) { return std::string(info.param.format); });

TEST(CompressedLog, EitherKindOfLz4FrameOrAnLzmaStreamBeginsALogNamedForIt) {
  // Both kinds of lz4 frame begin a log named .lz4, and a skippable frame one named .zst.
  const std::vector<std::pair<std::string, std::string>> named = {
      {"log.lz4", "lz4 -l -q -c small.log > f"},
      {"log.lz4", "{ printf 'P*M\\030\\001\\0\\0\\0x'; lz4 -q -c small.log; } > f"},
      {"log.lzma", "xz --format=lzma -c small.log > f"},
  };
  for (const auto& [path, make] : named) {
    TemporaryDirectory dir;
    ToolOutcome made =
        runShell("ln '" + sources().path().string() + "'/small.log . && " + make, dir.path());
    ASSERT_EQ(made.exitStatus, 0) << made.standardError;
    expectSameRun(runPpm(path, dir.path() / "f", ""), path,
                  expectedRun(readFile(sources().path() / "small.log")), "-", make);
  }
}

TEST(CompressedLog, LegacyLz4AndLzmaAsTheirToolsReadThem) {
  const std::vector<Case> cases = {
      {"lz4 -l", "lz4 -l -q -c small.log > f", "lz4 -q -dc", Pipes::all, "lz4"},
      {"lz4 -l -9", "lz4 -l -q -9 -c medium.log > f", "lz4 -q -dc", Pipes::large, "lz4"},
      {"lz4 -l, 20 MB: blocks of 8 MiB",
       "for i in $(seq 24); do cat medium.log; done | lz4 -l -q -c > f", "lz4 -q -dc", Pipes::none,
       "lz4"},
      {"two legacy frames", "{ lz4 -l -q -c small.log; lz4 -l -q -c medium.log; } > f",
       "lz4 -q -dc", Pipes::large, "lz4"},
      {"a legacy frame, a frame, a legacy frame",
       "{ lz4 -l -q -c small.log; lz4 -q -c medium.log; lz4 -l -q -c small.log; } > f",
       "lz4 -q -dc", Pipes::large, "lz4"},
      {"a legacy frame, cut", "lz4 -l -q -c medium.log | head -c 30000 > f", "lz4 -q -dc",
       Pipes::large, "lz4"},
      {"text after a legacy frame", "{ lz4 -l -q -c small.log; echo 0,tail; } > f", "lz4 -q -dc",
       Pipes::large, "lz4"},
      {"zeros after a legacy frame", "{ lz4 -l -q -c small.log; head -c 4 /dev/zero; } > f",
       "lz4 -q -dc", Pipes::large, "lz4"},
      {"lzma", "xz --format=lzma -c small.log > f", "xz --format=lzma -dc", Pipes::all, "lzma"},
      {"lzma -0", "xz --format=lzma -0 -c medium.log > f", "xz --format=lzma -dc", Pipes::large,
       "lzma"},
      // The largest dictionary, 64 MiB (-9e would write the same format, five times slower).
      {"lzma -9, 100,000 windows", "xz --format=lzma -9 -c windows.log > f", "xz --format=lzma -dc",
       Pipes::none, "lzma"},
      {"lzma from a pipe", "xz --format=lzma -c < medium.log > f", "xz --format=lzma -dc",
       Pipes::large, "lzma"},
      {"lzma, cut", "xz --format=lzma -c medium.log | head -c 10000 > f", "xz --format=lzma -dc",
       Pipes::large, "lzma"},
      {"text after lzma", "{ xz --format=lzma -c small.log; echo 0,tail; } > f",
       "xz --format=lzma -dc", Pipes::large, "lzma"},
      {"zeros after lzma", "{ xz --format=lzma -c small.log; head -c 4 /dev/zero; } > f",
       "xz --format=lzma -dc", Pipes::large, "lzma"},
  };
  for (const Case& c : cases) checkCase(c);
}

TEST(CompressedLog, MembersOfMixedFormatsAreReadOneAfterTheOther) {
  // zstd's tool reads gzip, xz and lz4 as well; the build must read zstd for these.
  const std::vector<Case> cases = {
      {"gzip, then zstd", "{ gzip -c small.log; zstd -q -c small.log; } > f", "zstd -q -dc",
       Pipes::all, "zstd"},
      {"zstd, then gzip", "{ zstd -q -c small.log; gzip -c medium.log; } > f", "zstd -q -dc",
       Pipes::large, "zstd"},
      {"zstd, xz, lz4 and gzip",
       "{ zstd -q -c small.log; xz -c small.log; lz4 -q -c medium.log; gzip -c small.log; } > f",
       "zstd -q -dc", Pipes::large, "zstd"},
      {"gzip, then a cut zstd frame",
       "{ gzip -c small.log; zstd -q -c medium.log | head -c 9000; } > f", "zstd -q -dc",
       Pipes::large, "zstd"},
  };
  for (const Case& c : cases) checkCase(c);
}

}  // namespace
