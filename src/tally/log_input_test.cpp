#include "tally/log_input.h"

#include <gtest/gtest.h>
#include <zlib.h>
#if PPM_HAVE_ZSTD
#include <zstd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tally/for_each_log_line.h"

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

/// The text as a gzip member, compressed by zlib's deflate.
std::string gzip(const std::string& text, int level = 6) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

#if PPM_HAVE_ZSTD
std::string zstd(const std::string& text, int level = 3) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  size_t size = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), level);
  EXPECT_FALSE(ZSTD_isError(size));
  out.resize(size);
  return out;
}
#endif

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
      if (chunk == 4096) {
        EXPECT_EQ(file.capacities, direct.capacities);
      }
    }
  }
}

TEST(LogInput, CompressedLogsGiveTheTextTheyDecompressTo) {
  const std::string log = sampleLog(3000);
  const std::string part = "0,first member\n60000000000,x\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  std::vector<Case> cases = {
      {"gzip", gzip(log), log},
      {"gzip, level 1", gzip(log, 1), log},
      {"gzip, stored", gzip(log, 0), log},
      {"two gzip members", gzip(part) + gzip(log), part + log},
      {"an empty member between two", gzip(part) + gzip("") + gzip(part), part + part},
      {"a gzip'd empty log", gzip(""), ""},
#if PPM_HAVE_ZSTD
      {"zstd", zstd(log), log},
      {"zstd, level 19", zstd(log, 19), log},
      {"two zstd frames", zstd(part) + zstd(log), part + log},
      {"a zstd'd empty log", zstd(""), ""},
#endif
  };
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

/// Every cut of the compressed log gives a prefix of the text's lines, then the failure.
void expectEveryCutFails(const std::string& compressed, const std::string& text,
                         size_t shortestCompressed) {
  for (size_t cut = shortestCompressed; cut < compressed.size(); ++cut) {
    ChunkedFile file{compressed.substr(0, cut), 512};
    LogInput input(file.source());
    LogReader reader(logTextSource(input));
    ReadAll got = readAll(reader);
    ASSERT_EQ(got.last.kind, LogLineKind::readFailure) << "cut at " << cut;
    EXPECT_EQ(describeReadFailure(input, got.last.error), "unexpected end of compressed data");
    EXPECT_TRUE(text.starts_with(got.text)) << "cut at " << cut;
    EXPECT_EQ(readLogLine(reader).kind, LogLineKind::readFailure);
  }
}

TEST(LogInput, CutGzipIsAReadFailureAfterTheLinesBeforeTheCut) {
  const std::string log = sampleLog(400);
  // From the magic alone on, through the header, the data and the trailer; and a cut second
  // member.
  expectEveryCutFails(gzip(log), log, 2);
  std::string first = gzip("1,a\n");
  std::string second = gzip(log);
  for (size_t cut : {size_t{1}, size_t{9}, size_t{100}, second.size() - 1})
    expectEveryCutFails(first + second.substr(0, cut), "1,a\n" + log, first.size() + cut);
}

#if PPM_HAVE_ZSTD
TEST(LogInput, CutZstdIsAReadFailureAfterTheLinesBeforeTheCut) {
  const std::string log = sampleLog(400);
  expectEveryCutFails(zstd(log), log, 4);
}
#endif

TEST(LogInput, DamagedCompressedDataIsAReadFailureInTheDecompressorsWords) {
  const std::string log = sampleLog(50);
  std::string badCrc = gzip(log);
  badCrc[badCrc.size() - 8] ^= 1;
  struct Case {
    const char* name;
    std::string bytes;
    std::string failure;
  };
  std::vector<Case> cases = {
      {"gzip magic, then text", "\x1f\x8b" + log, "unknown compression method"},
      {"a wrong CRC", badCrc, "incorrect data check"},
      {"text after a member", gzip(log) + "0,a tail of text after the member\n",
       "incorrect header check"},
  };
  for (const Case& c : cases) {
    ChunkedFile file{c.bytes};
    ReadAll got = readThroughInput(file);
    EXPECT_EQ(got.last.kind, LogLineKind::readFailure) << c.name;
    EXPECT_EQ(got.text.substr(got.text.rfind('<')), "<" + c.failure + ">") << c.name;
  }
#if PPM_HAVE_ZSTD
  ChunkedFile file{zstd(log) + "trailing text"};
  ReadAll got = readThroughInput(file);
  EXPECT_TRUE(got.text == completeLines(log) + "<unknown frame descriptor>") << got.text.substr(
      got.text.rfind('\n') + 1);
#endif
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

}  // namespace
