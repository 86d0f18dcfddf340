/*
 * Feeds LogReader from scripted chunks and from real file descriptors, and checks which lines come
 * out and how the input ends. A ScriptedSource hands its chunks to the reader through the function
 * that source() returns; readAll then drains the reader through forEachLogLine, while some tests
 * call readLogLine step by step to see single pieces. The expected lines come from completeLines,
 * applied to the same text that was cut up or written to the file.
 */
#include "tally/log_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tally/for_each_log_line.h"

namespace {

/// A source that gives the chunks in order, then the end of the file, or, from its
/// `failingRead`-th read on (counting from 1), a failure with EIO. It records the room that
/// each read was offered.
struct ScriptedSource {
  std::vector<std::string> chunks;
  // 0 means that no read fails.
  int failingRead = 0;
  std::vector<size_t> capacities{};
  size_t nextChunk = 0;
  // Offset in chunks[nextChunk] of the first byte not yet given out.
  size_t nextByte = 0;

  // The returned function works on this object through its pointer, so the script must stay in
  // place for as long as the reader reads.
  ReadSource source() {
    return [this](char* into, size_t capacity) -> ReadOutcome {
      capacities.push_back(capacity);
      int readNumber = static_cast<int>(capacities.size());
      // The count includes the current read, as its capacity was recorded just above. With >= the
      // failure lasts: after failingRead = 3, reads 3, 4 and later fail too.
      if (failingRead != 0 && readNumber >= failingRead) return {0, EIO};
      if (nextChunk == chunks.size()) return {0, 0};
      const std::string& chunk = chunks[nextChunk];
      // Copies no more than the room offered, so a 5000-byte chunk offered 4096 bytes takes two
      // reads, of 4096 and 904. An empty chunk would look like the end of the file; cutIntoChunks
      // makes none.
      size_t count = chunk.copy(into, capacity, nextByte);
      nextByte += count;
      if (nextByte == chunk.size()) {
        ++nextChunk;
        nextByte = 0;
      }
      return {count, 0};
    };
  }
};

struct ReadAll {
  std::vector<std::string> lines;
  LogLine last;
};

ReadAll readAll(LogReader& reader) {
  ReadAll result;
  result.last =
      forEachLogLine(reader, [&](std::string_view line) { result.lines.emplace_back(line); });
  return result;
}

/// The complete lines of the text, each with its line feed.
std::vector<std::string> completeLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Text after the last line feed is left out: "a\n\nb" gives "a\n" and "\n".
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(text.substr(start, lf - start + 1));
  return lines;
}

// chunkSize must not be 0, or the loop would not advance. The last chunk may be shorter, and an
// empty text gives no chunks, so its first read is already the end.
std::vector<std::string> cutIntoChunks(const std::string& text, size_t chunkSize) {
  std::vector<std::string> chunks;
  for (size_t at = 0; at < text.size(); at += chunkSize)
    chunks.push_back(text.substr(at, chunkSize));
  return chunks;
}

TEST(LogReader, DeliversCompleteLinesWhateverTheChunks) {
  // Short lines, empty lines, and lines just below, at and above the buffer's size.
  std::string text = "0,a\n\n12,b\r\n" + std::string(4095, 'x') + "\n" + std::string(4096, 'y') +
                     "\n" + std::string(4097, 'z') + "\n" + std::string(10'000, 'w') +
                     "\nSTART,\n7,c\n";
  // With their line feeds the long lines take 4096, 4097, 4098 and 10,001 bytes, so these sizes
  // put the cuts at many different places in them, down to one byte per read.
  for (size_t chunkSize :
       {size_t{1}, size_t{3}, size_t{100}, size_t{4095}, size_t{4096}, size_t{5000}, text.size()}) {
    ScriptedSource script{cutIntoChunks(text, chunkSize)};
    LogReader reader(script.source());
    ReadAll result = readAll(reader);
    EXPECT_EQ(result.lines, completeLines(text)) << "chunks of " << chunkSize;
    EXPECT_EQ(result.last.kind, LogLineKind::endOfInput);
    for (size_t capacity : script.capacities) {
      // A read offered no room would return a count of 0, which means the end of the file.
      EXPECT_GT(capacity, 0u);
      EXPECT_LE(capacity, LogReader::kBufferSize);
    }
  }
}

TEST(LogReader, HandsOutALongLineInPiecesOfTheBuffer) {
  // However long the line, no more than a buffer of it is held: its pieces, then its end.
  const std::string line = "5," + std::string(100'000, 'p') + "\n";
  ScriptedSource script{cutIntoChunks("1,a\n" + line + "2,b\n", 3000)};
  LogReader reader(script.source());
  EXPECT_EQ(readLogLine(reader).text, "1,a\n");
  std::string joined;
  LogLine next;
  // Any other kind ends the loop, an early end or a failure included, so the kind is checked after
  // it.
  while ((next = readLogLine(reader)).kind == LogLineKind::piece) {
    EXPECT_GE(next.text.size(), LogReader::kBufferSize);
    EXPECT_LE(next.text.size(), LogReader::kLineRoom + LogReader::kBufferSize);
    joined += next.text;
  }
  EXPECT_EQ(next.kind, LogLineKind::lastPiece);
  EXPECT_TRUE(joined + std::string(next.text) == line);
  // The long line was consumed through its line feed and no further.
  EXPECT_EQ(readLogLine(reader).text, "2,b\n");
}

TEST(LogReader, DropsTheUnterminatedLastLine) {
  ScriptedSource script{{"1,a\n2,b\n3,c"}};
  LogReader reader(script.source());
  ReadAll result = readAll(reader);
  EXPECT_EQ(result.lines, (std::vector<std::string>{"1,a\n", "2,b\n"}));
  EXPECT_EQ(result.last.kind, LogLineKind::endOfInput);
}

TEST(LogReader, InputWithoutLineFeedHasNoLines) {
  for (std::string text : {std::string(), std::string("5,a"), std::string(9000, 'q')}) {
    ScriptedSource script{cutIntoChunks(text, 1000)};
    LogReader reader(script.source());
    ReadAll result = readAll(reader);
    EXPECT_TRUE(result.lines.empty());
    EXPECT_EQ(result.last.kind, LogLineKind::endOfInput);
  }
}

TEST(LogReader, ReportsTheEndAgainWhenAskedAgain) {
  ScriptedSource script{{"1,a\n"}};
  LogReader reader(script.source());
  readAll(reader);
  EXPECT_EQ(readLogLine(reader).kind, LogLineKind::endOfInput);
  EXPECT_EQ(readLogLine(reader).kind, LogLineKind::endOfInput);
}

TEST(LogReader, FailedReadComesAfterTheCompleteLinesBeforeIt) {
  // The third read fails: the lines completed by the first two come first, the unterminated
  // "d" is dropped, and the failure is not taken for the end of the file.
  ScriptedSource script{{"a\nb", "c\nd", "e\n"}, 3};
  LogReader reader(script.source());
  ReadAll result = readAll(reader);
  // "bc\n" is joined from the end of the first chunk and the start of the second.
  EXPECT_EQ(result.lines, (std::vector<std::string>{"a\n", "bc\n"}));
  EXPECT_EQ(result.last.kind, LogLineKind::readFailure);
  EXPECT_EQ(result.last.error, EIO);
  EXPECT_EQ(readLogLine(reader).kind, LogLineKind::readFailure);
}

TEST(LogReader, FailedReadInsideALongLineDropsItsPieces) {
  // The first chunk's 5004 bytes exceed a 4096-byte buffer and need at least two reads, so the
  // third fails before the long line's line feed arrives.
  ScriptedSource script{{"1,a\n" + std::string(5000, 'x'), std::string(5000, 'x') + "\n"}, 3};
  LogReader reader(script.source());
  ReadAll result = readAll(reader);
  EXPECT_EQ(result.lines, (std::vector<std::string>{"1,a\n"}));
  EXPECT_EQ(result.last.kind, LogLineKind::readFailure);
}

TEST(LogReader, ReadsAFileDescriptor) {
  // A writable array, because mkstemp replaces the X's in place; unlink later needs the resulting
  // name.
  char path[] = "/tmp/ppm-log-reader-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string text = "1,a\n" + std::string(6000, 'b') + "\n2,c";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // Writing left the file offset at the end, where the reader would find nothing to read.
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  LogReader reader(fd);
  ReadAll result = readAll(reader);
  close(fd);
  unlink(path);
  EXPECT_EQ(result.lines, completeLines(text));
  EXPECT_EQ(result.last.kind, LogLineKind::endOfInput);
}

TEST(LogReader, DirectoryFailsAtTheFirstRead) {
  // Opening a directory read-only succeeds; it is read() that fails, with EISDIR, so the error can
  // only surface through the returned line.
  int fd = open("/tmp", O_RDONLY);
  ASSERT_GE(fd, 0);
  LogReader reader(fd);
  LogLine line = readLogLine(reader);
  close(fd);
  EXPECT_EQ(line.kind, LogLineKind::readFailure);
  EXPECT_EQ(line.error, EISDIR);
}

}  // namespace
