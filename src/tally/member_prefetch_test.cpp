#include "tally/member_prefetch.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tally/chunk_test_logs.h"
#include "tally/log_input.h"
#include "tally/parallel_count.h"
#include "tally/test_compression.h"

namespace {

std::string littleEndian(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

/// The text as bgzip writes a block: a gzip member whose extra field records its size less
/// one (subfield "BC"), `sizeChange` added to that size.
std::string bgzipBlock(const std::string& text, int sizeChange = 0) {
  const std::string data = deflateText(text, -15);
  const std::string header("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0", 16);
  const size_t size = header.size() + 2 + data.size() + 8;
  const auto crc =
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  return header + littleEndian(size - 1 + static_cast<uint64_t>(sizeChange), 2) + data +
         littleEndian(crc, 4) + littleEndian(text.size(), 4);
}

/// The formats whose members are decoded ahead in this build: bgzip's gzip, bzip2, zstd.
std::vector<LogFormat> formatsDecodedAhead() {
  std::vector<LogFormat> formats = {LogFormat::gzip};
  if (PPM_HAVE_BZIP2) formats.push_back(LogFormat::bzip2);
  if (PPM_HAVE_ZSTD) formats.push_back(LogFormat::zstd);
  return formats;
}

/// One member of the format: a bgzip block for gzip.
std::string member(LogFormat format, const std::string& text) {
  return format == LogFormat::gzip ? bgzipBlock(text) : compressText(format, text);
}

/// The text in members of the format, each ending at one of `ends` (ascending) or the end.
std::string inMembers(LogFormat format, const std::string& text, std::vector<size_t> ends) {
  ends.push_back(text.size());
  std::string file;
  size_t start = 0;
  for (const size_t end : ends) {
    if (end <= start && !(end == 0 && text.empty())) continue;
    file += member(format, text.substr(start, end - start));
    start = end;
  }
  return file;
}

struct Counting {
  uint64_t runBytes = 1;  ///< each member a run of its own
  bool quiet = false;
  bool printsNothing = false;
  size_t eventBytes = ParallelCountSettings{}.eventBytes;
};

/// What counting the file prints, lists and how it ends (the failure's words), and, when it
/// ends without one, how many bytes its reads were said to take; with the pool, its members
/// decoded and counted ahead on it, the runs of them taken so counted into `taken`.
std::string counted(const std::string& bytes, WorkerPool* pool, const Counting& how = {},
                    size_t* taken = nullptr) {
  LogFile file(bytes);
  uint64_t noted = 0;
  LogInput input(file.fd, [&noted](size_t count) { noted += count; });
  LogReader reader{ReadSource{}};
  attachLogInput(reader, input);
  Tally tally;
  tally.printsProgress = !how.quiet;
  tally.keepsRestarts = how.quiet;
  std::string text;
  LineSink out;
  if (!how.printsNothing) out = [&](std::string_view line) { text += line; };
  if (pool != nullptr) {
    input.decodeOnPool(*pool);
    input.countAheadOnPool(
        chunkRulesOf(tally, out, how.eventBytes),
        [&](LogChunk& chunk) {
          if (taken != nullptr) ++*taken;
          resolveChunkHere(chunk, tally, out);
        },
        how.runBytes);
  }
  CountEnd end = pool != nullptr ? countLogInParallel(reader, tally, out, *pool)
                                 : countLog(reader, tally, out);
  EXPECT_FALSE(end.failure);
  listTally(tally, [&](std::string_view line) { text += line; });
  for (const int64_t window : takeRestartWindows(tally))
    text += "restart " + std::to_string(window) + "\n";
  if (end.readError != 0) return text + "failed: " + describeReadFailure(input, end.readError);
  return text + "noted " + std::to_string(noted);
}

/// The file counted with its members decoded ahead on three workers, and with `twoWorkers` on
/// two, is counted as by the input's decoder; with `taken`, some runs of them were counted ahead
/// where each member is a run and the room for lines is the default.
void expectSameAhead(const std::string& bytes, const std::string& what,
                     const std::vector<Counting>& countings = {{}}, bool taken = false,
                     bool twoWorkers = true) {
  for (const Counting& how : countings) {
    const std::string expected = counted(bytes, nullptr, how);
    // The pools live as long as the test program: their threads start once.
    static WorkerPool pools[] = {WorkerPool(2), WorkerPool(3)};
    for (unsigned workers : {2U, 3U}) {
      if (workers == 2 && !twoWorkers) continue;
      WorkerPool& pool = pools[workers - 2];
      size_t runs = 0;
      ASSERT_EQ(counted(bytes, &pool, how, &runs), expected)
          << what << ", " << workers << " workers, runs of " << how.runBytes << " bytes, "
          << (how.quiet ? "quiet, " : "") << (how.printsNothing ? "printing nothing, " : "")
          << how.eventBytes << " bytes of lines";
      if (taken && how.runBytes == Counting{}.runBytes && how.eventBytes == Counting{}.eventBytes) {
        EXPECT_GT(runs, 0U) << what;
      }
    }
  }
}

TEST(MemberPrefetch, MembersEndingAtEveryLineCountAsOneStream) {
  const std::vector<Counting> all = {{},
                                     {.runBytes = MemberPrefetch::kRunBytes},
                                     {.quiet = true},
                                     {.printsNothing = true},
                                     {.eventBytes = 0}};
  const std::vector<Counting> some = {{}, {.printsNothing = true}};
  for (const LogFormat format : formatsDecodedAhead()) {
    for (const std::string& log : chunkTestLogs()) {
      const std::string name = std::string(formatName(format)) + " of\n" + log;
      std::vector<size_t> lineEnds;
      for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1))
        lineEnds.push_back(at + 1);
      expectSameAhead(inMembers(format, log, lineEnds), "a member a line: " + name, all,
                      !lineEnds.empty());
      std::vector<size_t> everyByte(log.size());
      for (size_t i = 0; i < everyByte.size(); ++i) everyByte[i] = i;
      expectSameAhead(inMembers(format, log, everyByte), "a member a byte: " + name, {{}}, false,
                      false);
      // Two members, the first ending just before, at and just after a line's end (between a
      // carriage return and its line feed too).
      for (const size_t end : lineEnds) {
        for (const size_t split : {end - 1, end, end + 1}) {
          if (split > log.size()) continue;
          expectSameAhead(inMembers(format, log, {split}),
                          "two members split at " + std::to_string(split) + ": " + name, some,
                          false, false);
        }
      }
    }
  }
}

TEST(MemberPrefetch, RandomLogsInMembersCountAsOneStream) {
  std::mt19937_64 random(34);
  for (const LogFormat format : formatsDecodedAhead()) {
    for (int round = 0; round < 10; ++round) {
      const std::string log = randomLog(random, 300);
      std::vector<size_t> ends;
      for (size_t at = random() % 200; at < log.size(); at += random() % 400) ends.push_back(at);
      expectSameAhead(inMembers(format, log, ends), std::string(formatName(format)),
                      {{}, {.runBytes = 1000}, {.printsNothing = true}, {.eventBytes = 100}}, true);
    }
  }
}

TEST(MemberPrefetch, LongLinesAndShuffledWindowsEndTheDecodingAhead) {
  // A line longer than the room for a chunk's lines across members, and a progress line for
  // nearly every record: the members from there on are decoded and counted by the input.
  const std::string longLine = "bad," + std::string(300'000, 'x') + "\n";
  std::mt19937_64 random(11);
  std::string shuffled;
  for (int i = 0; i < 30'000; ++i)
    shuffled += std::to_string(static_cast<int64_t>(random() % 1000) * kTestMinute) + ",s\n";
  for (const LogFormat format : formatsDecodedAhead()) {
    const std::string name(formatName(format));
    std::vector<size_t> ends;
    for (size_t at = 1000; at < longLine.size() + 2000; at += 5000) ends.push_back(at);
    expectSameAhead(inMembers(format, "0,a\n" + longLine + "0,b\n", ends), name + ", long line");
    ends.clear();
    for (size_t at = 20'000; at < shuffled.size(); at += 20'000) ends.push_back(at);
    expectSameAhead(inMembers(format, shuffled, ends), name + ", shuffled");
  }
}

std::string sampleLog(int records) {
  std::string log;
  for (int i = 0; i < records; ++i)
    log += std::to_string(i * 7'000'000'000LL) + ",ABX," + std::to_string(i * 31 % 977) + "\n";
  return log + "START,\n" + std::string(5000, 'x') + ",long\n" + "5,unterminated";
}

/// The file cut at a score of places, and with a byte changed there.
std::vector<std::string> cutAndDamaged(const std::string& bytes) {
  std::vector<std::string> files;
  for (size_t at = 7; at < bytes.size(); at += bytes.size() / 23) {
    files.push_back(bytes.substr(0, at));
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
    files.push_back(damaged);
  }
  return files;
}

TEST(MemberPrefetch, DamagedCutAndFollowedMembersFailAsTheInputsDecoderFails) {
  const std::string log = sampleLog(3000);
  for (const LogFormat format : formatsDecodedAhead()) {
    std::string members;
    for (size_t i = 0; i < 6; ++i) members += member(format, log.substr(i * 9000, 9000 + i * 700));
    const std::string name(formatName(format));
    const std::vector<Counting> runs = {{}, {.runBytes = MemberPrefetch::kRunBytes}};
    const std::vector<std::string> files = cutAndDamaged(members);
    for (size_t i = 0; i < files.size(); ++i)
      expectSameAhead(files[i], name + " file " + std::to_string(i), runs);
    for (const std::string& whole : {members, members + std::string(4, '\0'),
                                     members + gzipText(log), members + "0,trailing\n"})
      expectSameAhead(whole, name + ", whole and followed", runs, true);
  }
  // bgzip blocks whose recorded size is wrong, and the empty block that ends a bgzip file.
  const std::string block = bgzipBlock(log.substr(0, 5000));
  for (const int change : {-1, 1, 100})
    expectSameAhead(block + bgzipBlock(log.substr(5000, 3000), change) + block,
                    "a size changed by " + std::to_string(change));
  expectSameAhead(block + block + bgzipBlock(""), "bgzip's last block", {{}}, true);
#if PPM_HAVE_ZSTD
  // Skippable frames between frames, and a frame that declares more text than is decoded ahead.
  const std::string skippable = std::string("\x50\x2a\x4d\x18\x04\x00\x00\x00", 8) + "abcd";
  const std::string frame = member(LogFormat::zstd, log);
  expectSameAhead(skippable + frame + skippable + frame + frame, "skippable frames", {{}}, true);
  // Its lines are of some length: 32 MiB of empty lines would be slow to read twice.
  std::string large;
  while (large.size() <= MemberPrefetch::kMostFrameText)
    large += "60000000000,a line of a frame too large to hold\n";
  expectSameAhead(frame + member(LogFormat::zstd, large) + frame, "a large frame");
#endif
}

}  // namespace
