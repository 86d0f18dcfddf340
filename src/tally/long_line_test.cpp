#include "tally/long_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Classified {
  LineOutcome outcome;
  std::string report;
};

/// The line classified whole, as the reader's short lines are.
Classified inFull(const std::string& line) {
  Classified got;
  got.outcome = classifyLineInFull(line, [&](std::string_view text) { got.report += text; });
  return got;
}

/// The line given to a LongLine in pieces of `pieceSize` bytes (the last with the line feed).
Classified inPieces(LongLine& longLine, const std::string& line, size_t pieceSize) {
  Classified got;
  const LineSink out = [&](std::string_view text) { got.report += text; };
  size_t at = 0;
  for (; line.size() - at > pieceSize; at += pieceSize)
    EXPECT_TRUE(longLine.add(std::string_view(line).substr(at, pieceSize)));
  Result<LineOutcome> outcome = longLine.finish(std::string_view(line).substr(at), out);
  EXPECT_TRUE(outcome);
  if (outcome) got.outcome = *outcome;
  return got;
}

void expectSameAsInFull(const std::string& line, const std::string& what) {
  const Classified expected = inFull(line);
  // Bound 0: every kept byte goes to the temporary file, and the report comes back from it.
  for (size_t memoryBound : {SpillBuffer::kMemoryBound, size_t{0}, size_t{3}}) {
    LongLine longLine(true, memoryBound);
    for (size_t pieceSize : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{4096}}) {
      Classified got = inPieces(longLine, line, pieceSize);
      EXPECT_EQ(got.outcome.kind, expected.outcome.kind) << what << ", pieces of " << pieceSize;
      EXPECT_EQ(got.outcome.tick, expected.outcome.tick) << what << ", pieces of " << pieceSize;
      EXPECT_TRUE(got.report == expected.report)
          << what << ", pieces of " << pieceSize << ", bound " << memoryBound << ": "
          << got.report.substr(0, 80);
    }
  }
  // Without a sink nothing is kept and nothing reported; the outcome is the same.
  LongLine unreported(false, 0);
  Classified got = inPieces(unreported, line, 2);
  EXPECT_EQ(got.outcome.kind, expected.outcome.kind) << what << ", unreported";
  EXPECT_EQ(got.outcome.tick, expected.outcome.tick) << what << ", unreported";
}

TEST(LongLine, ClassifiesItsPiecesAsTheWholeLine) {
  const std::string payload(5000, 'p');
  const std::vector<std::string> lines = {
      "5," + payload + "\n",
      "\t\x01\r" + std::string(6000, '\0') + "-9223372036854775808," + payload + "\n",
      std::string(7000, '0') + "42,x\n",
      "+000000000000000000000000000009223372036854775807," + payload + "\n",
      "9223372036854775808," + payload + "\n",
      "-9223372036854775809,x\n",
      "12345678901234567890,x\n",
      "START," + payload + "\n",
      "START\r\n",
      "STARTS,x\n",
      "STAR,x\n",
      "start,x\n",
      " 5,x\n",
      "5 ,x\n",
      "+,x\n",
      ",\n",
      ",,\n",
      "bad tick," + payload + "\t\r\n",
      "bad," + payload + std::string(3000, '\t') + "\r\n",
      std::string(6000, 'q') + "\n",
      std::string(6000, 'q') + "," + payload + "\n",
      "\n",
      std::string(5000, '\t') + "\n",
      // C1 controls written as UTF-8 (0xC2 0x80-0x9F) at either end, and lone bytes that are not.
      "\xc2\x85\xc2\x9f"
      "7,x\xc2\x80\n",
      "\xc2"
      "7,x\n",
      "\xc2\xc2\x85,x\xc2\n",
      "\x85"
      "7,x\x85\n",
      "bad,x\xc2\xc2\x85\xc2\x85\t\n",
      "bad,x\xc2\x85\xc2\n",
      "bad,\xc2\x85\n",
      "\xef\xbb\xbf"
      "5,x\n",
      "bad,x\x7f\x9f\xc2\xa0\n",
  };
  for (const std::string& line : lines)
    expectSameAsInFull(line, "the line " + line.substr(0, 40) + "... of " +
                                 std::to_string(line.size()) + " bytes");
}

// The 3000 random lines in shards of every third one, that run side by side.
constexpr int kRandomLineShards = 3;
class RandomLines : public testing::TestWithParam<int> {};

TEST_P(RandomLines, ClassifyAsTheWholeLine) {
  // Short lines of the bytes that can change an outcome, in every mix: controls, C1 bytes and
  // their lead, digits, signs, the letters of START, commas, blanks.
  const std::string alphabet(
      "\t\r\x01\x7f\xc2\x80\x85\x9f\xa0"
      "0019+-STAR ,,x",
      23);
  std::mt19937 random(2027);
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    size_t length = random() % 24;
    for (size_t j = 0; j < length; ++j) line += alphabet[random() % alphabet.size()];
    line += '\n';
    if (i % kRandomLineShards == GetParam())
      expectSameAsInFull(line, "random line " + std::to_string(i));
  }
}

INSTANTIATE_TEST_SUITE_P(LongLine, RandomLines, testing::Range(0, kRandomLineShards));

TEST(LongLine, AKeptLineThatCannotBeKeptIsTheFailure) {
  // The temporary file's folder is missing: the bad tick's line cannot be kept beyond memory.
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before != nullptr ? before : "";
  setenv("TMPDIR", "/nonexistent-folder-of-ppm", 1);
  LongLine longLine(true, 10);
  Status added = longLine.add("bad tick,");
  Status more = longLine.add(std::string(20, 'x'));
  if (before != nullptr)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_TRUE(added);
  ASSERT_FALSE(more);
  EXPECT_EQ(more.error().text,
            "make a temporary file in /nonexistent-folder-of-ppm: no such file or directory");
  // The next line starts afresh.
  Result<LineOutcome> next = longLine.finish("5,x\n", {});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->kind, LineKind::record);
  EXPECT_EQ(next->tick, 5);
}

}  // namespace
