#include "tally/buffer_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace {

TEST(LineFeedMask, MarksExactlyTheLineFeeds) {
  // Bytes next to the line feed in value, and the extremes, at every place of the block.
  const unsigned char kBytes[] = {'\n', '\n', 0x0B, 0x09, 0x8A, 0x00, 0xFF, 0x7F, 0x80, '0', ','};
  std::mt19937 random(64);
  for (int round = 0; round < 20'000; ++round) {
    std::array<char, 64> block;
    uint64_t expected = 0;
    for (size_t i = 0; i < block.size(); ++i) {
      block[i] = static_cast<char>(kBytes[random() % sizeof kBytes]);
      if (block[i] == '\n') expected |= uint64_t{1} << i;
    }
    ASSERT_EQ(buffer_scan::lineFeedMask(block.data()), expected) << round;
  }
}

struct TickCase {
  const char* line;
  std::optional<uint64_t> tick;  // the tick of a plain record line; nothing when not one
};

const TickCase kTickCases[] = {
    {"0,a\n", 0},
    {"7,\n", 7},
    {"1234567,a\n", 1234567},
    {"12345678,a\n", 12345678},
    {"60000000000,a\n", 60000000000},
    {"999999999999999,a\n", 999999999999999},
    {"000000000000001,a\n", 1},
    {"1234567890123456,a\n", 1234567890123456},
    {"9223372036854775807,a\n", 9223372036854775807},
    {"0000000000000000001,a\n", 1},
    {"9223372036854775808,a\n", std::nullopt},  // past the largest tick: a bad tick
    {"99999999999999999999,a\n", std::nullopt},
    {"00000000000000000001,a\n", std::nullopt},  // twenty digits: classified in full
    {"12345678901234567\n", std::nullopt},
    {"5\n", std::nullopt},  // the next line's comma does not count
    {"12345678\n", std::nullopt},
    {",a\n", std::nullopt},
    {"\n", std::nullopt},
    {"-5,a\n", std::nullopt},
    {"+5,a\n", std::nullopt},
    {" 5,a\n", std::nullopt},
    {"5 ,a\n", std::nullopt},
    {"\t5,a\n", std::nullopt},
    {"5x,a\n", std::nullopt},
    {"1234567:,a\n", std::nullopt},
    {"123456789/,a\n", std::nullopt},
    {"START,\n", std::nullopt},
};

TEST(PlainTick, ReadsOnlyTheLinesOwnDigits) {
  for (const TickCase& c : kTickCases) {
    // Digits before the line and a comma after it, so that a load that strays is seen.
    std::array<char, 80> bytes;
    bytes.fill(',');
    std::memset(bytes.data(), '9', 32);
    std::memcpy(bytes.data() + 32, c.line, std::strlen(c.line));
    uint64_t tick = 0;
    bool plain = buffer_scan::plainTick(bytes.data() + 32, tick);
    if (!c.tick) {
      EXPECT_FALSE(plain) << c.line;
      continue;
    }
    // The portable form takes 8 to 15 digits only; the rest are classified in full.
    size_t digits = std::strcspn(c.line, ",");
    EXPECT_TRUE(plain || (!buffer_scan::kVector && (digits < 8 || digits > 15))) << c.line;
    if (plain) {
      EXPECT_EQ(tick, *c.tick) << c.line;
    }
  }
}

TEST(PlainTick, AgreesWithDecimalParsingOnEveryLength) {
  std::mt19937_64 random(15);
  for (size_t digits = 1; digits <= 19; ++digits) {
    for (int round = 0; round < 2000; ++round) {
      std::string line;
      for (size_t i = 0; i < digits; ++i) line += static_cast<char>('0' + random() % 10);
      if (digits == 19) line[0] = static_cast<char>('0' + random() % 9);  // below 2^63
      uint64_t expected = std::stoull(line);
      line += ",r\n";
      std::array<char, 64> bytes{};
      std::memcpy(bytes.data() + 16, line.data(), line.size());
      uint64_t tick = 0;
      bool plain = buffer_scan::plainTick(bytes.data() + 16, tick);
      ASSERT_TRUE(plain || (!buffer_scan::kVector && (digits < 8 || digits > 15))) << line;
      if (plain) {
        ASSERT_EQ(tick, expected) << line;
      }
    }
  }
}

}  // namespace
