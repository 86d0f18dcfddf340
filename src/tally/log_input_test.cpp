#include "tally/log_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#if PPM_HAVE_ZSTD
#include <zstd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tally/for_each_log_line.h"
#include "tally/test_compression.h"

namespace {

/// A file that gives its bytes in reads of at most `chunk` bytes, then the end of the file or,
/// with `failure`, that errno value. It records the room each read was offered.
struct ChunkedFile {
  std::string bytes;
  size_t chunk = 4096;
  int failure = 0;
  size_t at = 0;
  std::vector<size_t> capacities{};

  ReadSource source() {
    return [this](char* into, size_t capacity) -> ReadOutcome {
      capacities.push_back(capacity);
      if (at == bytes.size()) return {0, failure};
      size_t count = bytes.copy(into, std::min(capacity, chunk), at);
      at += count;
      return {count, 0};
    };
  }
};

struct ReadAll {
  std::string text;  ///< the complete lines delivered, joined
  LogLine last;
};

ReadAll readAll(LogReader& reader) {
  ReadAll result;
  result.last = forEachLogLine(reader, [&](std::string_view line) { result.text += line; });
  return result;
}

std::string gzip(const std::string& text, int level = 6) { return gzipText(text, level); }
#if PPM_HAVE_XZ
std::string xz(const std::string& text) { return compressText(LogFormat::xz, text); }
#endif

#if PPM_HAVE_ZSTD
std::string zstd(const std::string& text, int level = 3) {
  return compressText(LogFormat::zstd, text, level);
}

/// A zstd frame of the text compressed as a stream, so of unknown size, with the parameter set.
std::string zstdStream(const std::string& text, ZSTD_cParameter parameter, int value) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  EXPECT_FALSE(ZSTD_isError(ZSTD_CCtx_setParameter(context, parameter, value)));
  std::string out(ZSTD_compressBound(text.size()) + 64, '\0');
  ZSTD_outBuffer output{out.data(), out.size(), 0};
  ZSTD_inBuffer input{text.data(), text.size(), 0};
  EXPECT_FALSE(ZSTD_isError(ZSTD_compressStream2(context, &output, &input, ZSTD_e_continue)));
  EXPECT_EQ(ZSTD_compressStream2(context, &output, &input, ZSTD_e_end), 0u);
  ZSTD_freeCCtx(context);
  out.resize(output.pos);
  return out;
}

/// A zstd frame of the text that declares a window of 2^windowLog bytes: of unknown size, so
/// that the window is not shrunk to the text.
std::string zstdWindow(const std::string& text, int windowLog) {
  return zstdStream(text, ZSTD_c_windowLog, windowLog);
}
#endif

/// A compressor of one of the formats this build reads, with the size of its magic.
struct Compressor {
  const char* name;
  LogFormat format;
  size_t magicSize;
  std::string compress(const std::string& text) const { return compressText(format, text); }
};

std::vector<Compressor> compressors() {
  std::vector<Compressor> all;
  for (const Compressor& compressor :
       {Compressor{"gzip", LogFormat::gzip, 2}, Compressor{"zstd", LogFormat::zstd, 4},
        Compressor{"xz", LogFormat::xz, 6}, Compressor{"bzip2", LogFormat::bzip2, 3},
        Compressor{"lz4", LogFormat::lz4, 4}}) {
    if (newLogDecoder(compressor.format) != nullptr) all.push_back(compressor);
  }
  return all;
}

/// A log of `records` lines, one of them longer than the reader's buffer, ending unterminated.
std::string sampleLog(int records) {
  std::string log;
  for (int i = 0; i < records; ++i)
    log += std::to_string(i * 7'000'000'000LL) + ",ABX," + std::to_string(i * 31 % 977) + "\n";
  return log + "START,\n" + std::string(5000, 'x') + ",long\n" + "5,unterminated";
}

std::string completeLines(const std::string& text) { return text.substr(0, text.rfind('\n') + 1); }

ReadAll readThroughInput(ChunkedFile& file) {
  LogInput input(file.source());
  LogReader reader(logTextSource(input));
  ReadAll result = readAll(reader);
  if (result.last.kind == LogLineKind::readFailure)
    result.text.append("<").append(describeReadFailure(input, result.last.error)).append(">");
  return result;
}

TEST(LogInput, PlainLogIsReadWithTheReadersOwnReads) {
  // Texts that begin like a magic number but are none, read whole or a byte at a time.
  for (std::string text : {sampleLog(300), std::string("\x1f,a\n"), std::string("\x28\xb5\x2f,\n"),
                           std::string("\x1f"), std::string()}) {
    for (size_t chunk : {size_t{1}, size_t{4096}}) {
      ChunkedFile direct{text, chunk};
      LogReader plainReader(direct.source());
      ReadAll expected = readAll(plainReader);

      ChunkedFile file{text, chunk};
      ReadAll got = readThroughInput(file);
      EXPECT_TRUE(got.text == expected.text);
      EXPECT_EQ(got.last.kind, LogLineKind::endOfInput);
      // A text that is all a prefix of a magic number makes the input read on to decide;
      // every other is read with the reader's own reads.
      if (chunk == 4096 && text != "\x1f") {
        EXPECT_EQ(file.capacities, direct.capacities);
      }
    }
  }
}

TEST(LogInput, PlainLogOfADescriptorIsReadStraightFromIt) {
  // Several buffers of text: after the first read the reader reads a plain log's descriptor
  // itself, and reads a compressed log through the input to its end. Either way an input that
  // notes the file's reads (for a progress meter) is told of every byte of the file.
  const std::string text = sampleLog(3000);
  for (bool compressed : {false, true}) {
    char path[] = "/tmp/ppm-log-input-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string bytes = compressed ? gzip(text) : text;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    size_t noted = 0;
    LogInput input(fd, [&noted](size_t count) { noted += count; });
    LogReader reader{ReadSource{}};
    attachLogInput(reader, input);
    LogLine first = readLogLine(reader);
    EXPECT_EQ(reader.directFd, compressed ? -1 : fd);
    std::string got(first.text);
    ReadAll rest = readAll(reader);
    close(fd);
    unlink(path);
    EXPECT_TRUE(got + rest.text == completeLines(text)) << (compressed ? "gzip" : "plain");
    EXPECT_EQ(rest.last.kind, LogLineKind::endOfInput);
    EXPECT_EQ(noted, bytes.size()) << (compressed ? "gzip" : "plain");
  }
  // A descriptor whose first read fails is not read straight.
  int directory = open("/tmp", O_RDONLY);
  ASSERT_GE(directory, 0);
  LogInput input(directory);
  LogReader reader{ReadSource{}};
  attachLogInput(reader, input);
  LogLine line = readLogLine(reader);
  close(directory);
  EXPECT_EQ(line.kind, LogLineKind::readFailure);
  EXPECT_EQ(line.error, EISDIR);
  EXPECT_EQ(reader.directFd, -1);
}

TEST(LogInput, CompressedLogsGiveTheTextTheyDecompressTo) {
  const std::string log = sampleLog(3000);
  const std::string part = "0,first member\n60000000000,x\n";
  struct Case {
    std::string name;
    std::string bytes;
    std::string text;
  };
  std::vector<Case> cases = {
    {"gzip, level 1", gzip(log, 1), log},
    {"gzip, stored", gzip(log, 0), log},
    {"an empty member between two", gzip(part) + gzip("") + gzip(part), part + part},
    {"zeros after the last gzip member", gzip(part) + gzip(log) + std::string(5000, '\0'),
     part + log},
#if PPM_HAVE_ZSTD
    {"zstd, level 19", zstd(log, 19), log},
    {"skippable frames before, between and after",
     std::string("\x50\x2a\x4d\x18\x03\0\0\0abc", 11) + zstd(part) +
         std::string("\x5f\x2a\x4d\x18\0\0\0\0", 8) + zstd(log) +
         std::string("\x5a\x2a\x4d\x18\x01\0\0\0z", 9),
     part + log},
#endif
#if PPM_HAVE_XZ
    {"xz streams with padding in fours",
     xz(part) + std::string(8, '\0') + xz(log) + std::string(4, '\0'), part + log},
#endif
  };
  // Each format alone, empty, twice, and followed by each other format.
  const std::vector<Compressor> all = compressors();
  for (const Compressor& first : all) {
    cases.push_back({first.name, first.compress(log), log});
    cases.push_back({std::string(first.name) + ", empty", first.compress(""), ""});
    for (const Compressor& second : all)
      cases.push_back({std::string(first.name) + " then " + second.name,
                       first.compress(part) + second.compress(log), part + log});
  }
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{13}, size_t{4096}}) {
      ChunkedFile file{c.bytes, chunk};
      ReadAll got = readThroughInput(file);
      EXPECT_TRUE(got.text == completeLines(c.text)) << c.name << ", reads of " << chunk;
      EXPECT_EQ(got.last.kind, LogLineKind::endOfInput) << c.name;
      for (size_t capacity : file.capacities) EXPECT_LE(capacity, LogInput::kCompressedBufferSize);
    }
  }
}

TEST(LogInput, GzipHeadersReadAcrossAnyReads) {
  // A header with every optional field, its CRC last: split at every byte, as a pipe of single
  // bytes delivers it, and behind a first member so that it crosses the 4096-byte reads.
  const std::string text = "0,a\n60000000000,b\n";
  std::string header("\x1f\x8b\x08\x1e\0\0\0\0\0\x03", 10);
  header += std::string("\x03\0xyz", 5) + std::string(3000, 'n') + '\0' + "comment" + '\0';
  uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size()));
  header += static_cast<char>(crc & 0xFF);
  header += static_cast<char>(crc >> 8 & 0xFF);
  std::string member = gzip(text);
  std::string full = header + member.substr(10);  // zlib's header has no optional fields
  for (const std::string& bytes : {full, gzip(sampleLog(200)) + full}) {
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{4096}}) {
      ChunkedFile file{bytes, chunk};
      ReadAll got = readThroughInput(file);
      EXPECT_TRUE(got.text.ends_with(text))
          << "reads of " << chunk << ": " << got.text.substr(0, 80);
      EXPECT_EQ(got.last.kind, LogLineKind::endOfInput);
    }
  }
}

TEST(LogInput, TheFirstReadNeverOutgrowsTheCompressedBuffer) {
  // A request larger than the compressed buffer: the bytes that tell the format are read only
  // as far as that buffer takes them.
  const std::string log = sampleLog(2000);
  for (const std::string& bytes : {gzip(log), log}) {
    ChunkedFile file{bytes, 1 << 20};
    LogInput input(file.source());
    std::string text;
    std::vector<char> buffer(8192);
    for (ReadOutcome read; (read = input.read(buffer.data(), buffer.size())).count != 0;)
      text.append(buffer.data(), read.count);
    EXPECT_TRUE(text == log);
    EXPECT_LE(file.capacities.front(), LogInput::kCompressedBufferSize);
  }
}

/// The bytes of each read of a cut compressed log.
constexpr size_t kCutRead = 512;

/// Every cut of the compressed log gives a prefix of the text's lines, then the failure.
void expectEveryCutFails(const std::string& compressed, const std::string& text,
                         size_t shortestCompressed, const std::string& name) {
  for (size_t cut = shortestCompressed; cut < compressed.size(); ++cut) {
    ChunkedFile file{compressed.substr(0, cut), kCutRead};
    LogInput input(file.source());
    LogReader reader(logTextSource(input));
    ReadAll got = readAll(reader);
    ASSERT_EQ(got.last.kind, LogLineKind::readFailure) << name << ", cut at " << cut;
    EXPECT_EQ(describeReadFailure(input, got.last.error), "unexpected end of compressed data")
        << name << ", cut at " << cut;
    EXPECT_TRUE(text.starts_with(got.text)) << name << ", cut at " << cut;
    EXPECT_EQ(readLogLine(reader).kind, LogLineKind::readFailure);
  }
}

TEST(LogInput, CutCompressedDataIsAReadFailureAfterTheLinesBeforeTheCut) {
  const std::string log = sampleLog(400);
  // From the magic alone on, through the header, the data and the trailer.
  for (const Compressor& format : compressors())
    expectEveryCutFails(format.compress(log), log, format.magicSize, format.name);
  // A cut second member.
  std::string first = gzip("1,a\n");
  std::string second = gzip(log);
  for (size_t cut : {size_t{1}, size_t{9}, size_t{100}, second.size() - 1})
    expectEveryCutFails(first + second.substr(0, cut), "1,a\n" + log, first.size() + cut,
                        "a second member");
}

#if PPM_HAVE_LZ4 && PPM_HAVE_XZ
TEST(LogInput, LegacyLz4FramesAndLzmaStreamsGiveTheirText) {
  const std::string log = sampleLog(3000);
  const std::string part = "0,first member\n60000000000,x\n";
  // Over 8 MiB of text: a legacy frame of two blocks, the second one's size across reads.
  std::string big;
  while (big.size() < (size_t{9} << 20)) big += log.substr(0, log.rfind('\n') + 1);
  auto legacy = [](const std::string& text) { return compressText(LogFormat::lz4Legacy, text); };
  auto lzma = [](const std::string& text) { return compressText(LogFormat::lzma, text); };
  auto lz4 = [](const std::string& text) { return compressText(LogFormat::lz4, text); };
  struct Case {
    std::string name;
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a legacy frame", legacy(log), log},
      {"an empty legacy frame", legacy(""), ""},
      {"two legacy frames", legacy(part) + legacy(log), part + log},
      {"a legacy frame, then an lz4 frame", legacy(part) + lz4(log), part + log},
      {"an lz4 frame, then a legacy frame", lz4(part) + legacy(log), part + log},
      {"gzip, then a legacy frame", gzip(part) + legacy(log), part + log},
      {"a legacy frame of two blocks", legacy(big), big},
      {"lzma", lzma(log), log},
      {"lzma -9", compressText(LogFormat::lzma, log, 9), log},
      {"lzma, empty", lzma(""), ""},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{13}, size_t{4096}}) {
      if (chunk == 1 && c.bytes.size() > (1 << 20)) continue;
      ChunkedFile file{c.bytes, chunk};
      ReadAll got = readThroughInput(file);
      EXPECT_TRUE(got.text == completeLines(c.text))
          << c.name << ", reads of " << chunk << ": " << got.text.substr(got.text.rfind('<') + 1);
      EXPECT_EQ(got.last.kind, LogLineKind::endOfInput) << c.name;
    }
  }
}

TEST(LogInput, CutOrFollowedLegacyLz4AndLzmaAreReadFailures) {
  // Every cut takes a decoder of its own, whose buffers cost most of the time here: a legacy
  // frame holds 16 MiB, so its log is shorter (its one block still spans more than one read), and
  // the .lzma stream has the smallest dictionary, level 0's.
  const std::string log = sampleLog(400);
  const std::string shorter = sampleLog(100);
  const std::string legacy = compressText(LogFormat::lz4Legacy, shorter);
  const std::string lzma = compressText(LogFormat::lzma, log, 0);
  // A legacy frame has no mark of its end: cut between blocks it is a shorter log (the magic
  // alone: an empty one), cut inside its one block's size or bytes, a cut one.
  ASSERT_GT(legacy.size(), kCutRead);
  expectEveryCutFails(legacy, shorter, 5, "a legacy frame");
  expectEveryCutFails(lzma, log, kLzmaHeaderSize, "lzma");
  struct Case {
    std::string name;
    std::string bytes;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"lzma, then text", lzma + "0,more\n", "trailing garbage after compressed data"},
      {"lzma, then zeros", lzma + std::string(4, '\0'), "trailing garbage after compressed data"},
      {"lzma, then lzma", lzma + lzma, "trailing garbage after compressed data"},
      {"lzma, then gzip", lzma + gzip(log), "trailing garbage after compressed data"},
      // The xz tool looks for an .lzma header only at the start.
      {"gzip, then lzma", gzip(log) + lzma, "trailing garbage after compressed data"},
      // A size that no block has ends the frame; it is no member's magic.
      {"a legacy frame, then a size beyond a block's", legacy + "\xff\xff\xff\x7f",
       "trailing garbage after compressed data"},
      {"a legacy frame, then zeros: a block of size 0", legacy + std::string(4, '\0'),
       "decompression failed"},
      {"a legacy block that does not decode",
       legacy.substr(0, 4) + std::string("\x28\0\0\0", 4) + std::string(40, '\xff'),
       "decompression failed"},
  };
  for (const Case& c : cases) {
    ChunkedFile file{c.bytes};
    ReadAll got = readThroughInput(file);
    EXPECT_EQ(got.last.kind, LogLineKind::readFailure) << c.name;
    EXPECT_EQ(got.text.substr(got.text.rfind('<')), "<" + c.failure + ">") << c.name;
  }
}
#endif

// The places in shards of every fourth one, that run side by side.
constexpr size_t kFaultShards = 4;
class TheTextBeforeAFault : public testing::TestWithParam<size_t> {};

TEST_P(TheTextBeforeAFault, IsTheSameWhateverTheReads) {
  // A byte of the deflate data changed, at places all through it: the text inflated before the
  // fault comes whole before it, whether the file comes a byte at a time or in full reads.
  const std::string member = gzip(sampleLog(6000));
  size_t faults = 0;
  for (size_t at = 10 + 97 * GetParam(); at + 8 < member.size(); at += 97 * kFaultShards) {
    for (char byte : {'\xff', '\0'}) {
      std::string damaged = member;
      damaged[at] = byte;
      ChunkedFile whole{damaged, 4096};
      const ReadAll expected = readThroughInput(whole);
      faults += expected.last.kind == LogLineKind::readFailure ? 1 : 0;
      for (size_t chunk : {size_t{1}, size_t{5}, size_t{1000}}) {
        ChunkedFile file{damaged, chunk};
        const ReadAll got = readThroughInput(file);
        ASSERT_TRUE(got.text == expected.text)
            << "byte " << at << " made " << static_cast<int>(byte) << ", reads of " << chunk << ": "
            << got.text.size() << " bytes against " << expected.text.size();
      }
    }
  }
  EXPECT_GT(faults, 100u / kFaultShards);
}

INSTANTIATE_TEST_SUITE_P(LogInput, TheTextBeforeAFault, testing::Range(size_t{0}, kFaultShards));

TEST(LogInput, DamagedOrTrailingDataIsAReadFailureInTheDecompressorsWords) {
  const std::string log = sampleLog(50);
  const std::string member = gzip(log);
  auto changed = [&member](size_t at, char byte) {
    std::string bytes = member;
    bytes[at] = byte;
    return bytes;
  };
  std::string badHeaderCrc =
      member.substr(0, 3) + '\x02' + member.substr(4, 6) + "\x12\x34" + member.substr(10);
  struct Case {
    std::string name;
    std::string bytes;
    std::string failure;
  };
  // The same words whichever inflater the build uses.
  std::vector<Case> cases = {
    {"gzip magic, then text", "\x1f\x8b" + log, "unknown compression method"},
    {"a reserved flag", changed(3, '\x80'), "unknown header flags set"},
    {"another reserved flag", changed(3, '\x20'), "unknown header flags set"},
    {"a wrong header CRC", badHeaderCrc, "header crc mismatch"},
    {"a wrong CRC", changed(member.size() - 8, static_cast<char>(member[member.size() - 8] ^ 1)),
     "incorrect data check"},
    {"a wrong length", changed(member.size() - 1, '\x7f'), "incorrect length check"},
    {"text after a member", member + "0,a tail of text after the member\n",
     "trailing garbage after compressed data"},
    {"a zlib stream after a member", member + "\x78\x9c\x03\0\0\0\0\x01",
     "trailing garbage after compressed data"},
    {"zeros, then a member", member + std::string(4, '\0') + member,
     "trailing garbage after compressed data"},
#if PPM_HAVE_ZSTD
    {"text after a zstd frame", zstd(log) + "trailing text",
     "trailing garbage after compressed data"},
    {"zeros after a zstd frame", zstd(log) + std::string(4, '\0'),
     "trailing garbage after compressed data"},
    {"a zstd window of 2^28 bytes", zstdWindow(log, 28),
     "frame requires too much memory for decoding"},
#endif
#if PPM_HAVE_XZ
    {"xz padding not a multiple of four", xz(log) + std::string(3, '\0'),
     "trailing garbage after compressed data"},
#endif
  };
  for (const Case& c : cases) {
    ChunkedFile file{c.bytes};
    ReadAll got = readThroughInput(file);
    EXPECT_EQ(got.last.kind, LogLineKind::readFailure) << c.name;
    EXPECT_EQ(got.text.substr(got.text.rfind('<')), "<" + c.failure + ">") << c.name;
  }
}

#if PPM_HAVE_ZSTD
TEST(LogInput, ZstdWindowsUpToTheZstdToolsLimitAreRead) {
  const std::string log = sampleLog(300);
  for (int windowLog : {23, 27}) {
    ChunkedFile file{zstdWindow(log, windowLog) + zstd(log)};
    ReadAll got = readThroughInput(file);
    EXPECT_TRUE(got.text == completeLines(log + log)) << windowLog;
    EXPECT_EQ(got.last.kind, LogLineKind::endOfInput);
  }
}
#endif

TEST(LogInput, AFormatTheBuildCannotReadIsRefusedByName) {
  // Every magic is known, whether or not the build has that format's library.
  struct Case {
    LogFormat format;
    std::string magic;
  };
  const std::vector<Case> cases = {
      {LogFormat::zstd, std::string("\x28\xb5\x2f\xfd", 4)},
      {LogFormat::xz, std::string("\xfd"
                                  "7zXZ\0",
                                  6)},
      {LogFormat::bzip2, "BZh9"},
      {LogFormat::lz4, std::string("\x04\x22\x4d\x18", 4)},
  };
  for (const Case& c : cases) {
    if (newLogDecoder(c.format) != nullptr) continue;
    ChunkedFile file{c.magic + "0,a\n60000000000,b\n"};
    ReadAll got = readThroughInput(file);
    EXPECT_EQ(got.text, std::string("<") + formatName(c.format) +
                            "-compressed data, which this build cannot read>");
  }
}

TEST(LogInput, FailedReadInsideCompressedDataKeepsTheSystemsWords) {
  const std::string log = sampleLog(2000);
  std::string compressed = gzip(log);
  ChunkedFile file{compressed.substr(0, compressed.size() / 2), 4096, EIO};
  ReadAll got = readThroughInput(file);
  EXPECT_EQ(got.last.kind, LogLineKind::readFailure);
  EXPECT_EQ(got.last.error, EIO);
  EXPECT_TRUE(got.text.ends_with("\n<input/output error>"));
  EXPECT_EQ(got.text.substr(0, got.text.size() - 22), log.substr(0, got.text.size() - 22));
}

TEST(LogInput, HugeExpansionComesThroughTheBuffer) {
  // Some 5 MB of one repeated record shrink several hundredfold with deflate and far more with
  // zstd; the text still arrives whole, line by line, through the reader's buffer.
  std::string log;
  for (int i = 0; i < 160'000; ++i) log += "120000000000,same record again\n";
  std::vector<std::string> compressed = {gzip(log, 9)};
  ASSERT_GT(log.size() / compressed[0].size(), 300u);
#if PPM_HAVE_ZSTD
  compressed.push_back(zstd(log, 19));
  ASSERT_GT(log.size() / compressed[1].size(), 1000u);
#endif
  for (const std::string& bytes : compressed) {
    ChunkedFile file{bytes};
    ReadAll got = readThroughInput(file);
    EXPECT_TRUE(got.text == log);
    EXPECT_EQ(got.last.kind, LogLineKind::endOfInput);
  }
}

#if PPM_HAVE_XZ
/// The text as xz -T writes it: a stream of blocks of `blockBytes`, each with its sizes in its
/// header.
std::string xzInBlocks(const std::string& text, uint64_t blockBytes) {
  lzma_mt options{};
  options.threads = 2;
  options.block_size = blockBytes;
  options.preset = 1;
  options.check = LZMA_CHECK_CRC64;
  lzma_stream stream = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_stream_encoder_mt(&stream, &options), LZMA_OK);
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  stream.next_in = reinterpret_cast<const uint8_t*>(text.data());
  stream.avail_in = text.size();
  stream.next_out = reinterpret_cast<uint8_t*>(out.data());
  stream.avail_out = out.size();
  EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
  out.resize(out.size() - stream.avail_out);
  lzma_end(&stream);
  return out;
}

TEST(LogInput, XzBlocksDecodedOnSeveralThreadsGiveWhatOneThreadGives) {
  // Whole, cut and damaged at places in several blocks: the same text, and the same failure
  // after it.
  const std::string log = sampleLog(20000);
  const std::string whole = xzInBlocks(log, 64 << 10);
  std::vector<std::string> files = {whole, whole + xzInBlocks(log, 100 << 10), xz(log)};
  for (size_t at : {whole.size() / 5, whole.size() / 2, whole.size() - 30}) {
    files.push_back(whole.substr(0, at));
    std::string damaged = whole;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
    files.push_back(damaged);
  }
  for (const std::string& bytes : files) {
    std::string texts[2];
    for (unsigned threads : {1U, 4U}) {
      ChunkedFile file{bytes};
      LogInput input(file.source());
      input.decodeWithThreads(threads);
      LogReader reader(logTextSource(input));
      ReadAll all = readAll(reader);
      texts[threads == 1 ? 0 : 1] = all.text + "<" + describeReadFailure(input, all.last.error) +
                                    ">" + std::to_string(static_cast<int>(all.last.kind));
    }
    EXPECT_TRUE(texts[0] == texts[1])
        << bytes.size() << " bytes: " << texts[0].size() << " and " << texts[1].size()
        << " bytes of text, " << texts[0].substr(texts[0].rfind('<')) << " and "
        << texts[1].substr(texts[1].rfind('<'));
  }
}
#endif

}  // namespace
