#pragma once
// Runs of ASCII decimal digits, examined and converted eight bytes at a time. A tick of a long
// recording has 13 or more digits, and digit-by-digit loops were the largest cost of counting
// a plain record line.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace decimal_digits {

/// At most this many significant digits fit: 10^19 - 1 is below 2^64.
inline constexpr size_t kMaxSignificant = 19;

inline constexpr uint64_t kZeroBytes = 0x3030303030303030;
inline constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
inline constexpr uint64_t kSixBytes = 0x0606060606060606;
inline constexpr uint64_t kHighBits = 0x8080808080808080;
inline constexpr uint64_t kPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                            100000, 1000000, 10000000, 100000000};

/// Eight bytes as one number, the first byte in the lowest bits.
inline uint64_t loadEightBytes(const char* bytes) {
  uint64_t chunk;
  std::memcpy(&chunk, bytes, sizeof chunk);
  if constexpr (std::endian::native == std::endian::big) chunk = __builtin_bswap64(chunk);
  return chunk;
}

/// Whether every byte is '0' to '9'. When all high nibbles are 3, adding 6 to each byte cannot
/// carry, and it leaves the high nibble at 3 only for bytes up to '9'.
inline bool allDigits(uint64_t chunk) {
  return (chunk & kHighNibbles) == kZeroBytes && ((chunk + kSixBytes) & kHighNibbles) == kZeroBytes;
}

/// The value of eight digits (or of bytes whose low nibbles are digits; a zero byte counts as
/// a leading zero), the first the most significant. Each multiplication joins neighbours:
/// byte pairs (10 * 256 + 1), then pairs of pairs (100 * 2^16 + 1), then the two halves
/// (10000 * 2^32 + 1).
inline uint64_t eightDigitsValue(uint64_t chunk) {
  chunk = ((chunk & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
  chunk = ((chunk & 0x00FF00FF00FF00FF) * 6553601) >> 16;
  return ((chunk & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

/// The high bit set in every byte that is not a digit, at least in the first such byte and
/// exactly up to it. With the bytes XOR '0', a digit is a byte below 10, and adding 0x76 sets
/// the high bit of every other byte; a carry can spill only out of a byte that is not a digit,
/// into the bytes after it.
inline uint64_t nonDigitBytes(uint64_t chunk) {
  uint64_t offset = chunk ^ kZeroBytes;
  return ((offset + 0x7676767676767676) | offset) & kHighBits;
}

/// How many of the first bytes of `text` (at most `size`) are digits.
inline size_t countLeading(const char* text, size_t size) {
  size_t count = 0;
  for (; count + 8 <= size; count += 8) {
    uint64_t notDigit = nonDigitBytes(loadEightBytes(text + count));
    if (notDigit != 0) return count + static_cast<size_t>(std::countr_zero(notDigit)) / 8;
  }
  while (count < size && static_cast<unsigned char>(text[count]) - unsigned{'0'} <= 9) ++count;
  return count;
}

/// Sets `value` to the value of `count` (at most kMaxSignificant) digits; false when a byte is
/// not a digit. (A flag and an out-value rather than std::optional: returning an optional
/// through the stack stalled every call on a partial store.)
inline bool parse(const char* digits, size_t count, uint64_t& value) {
  value = 0;
  if (count < 8) {
    for (size_t i = 0; i < count; ++i) {
      unsigned digit = static_cast<unsigned char>(digits[i]) - unsigned{'0'};
      if (digit > 9) return false;
      value = value * 10 + digit;
    }
    return true;
  }
  size_t done = 0;
  for (; done + 8 <= count; done += 8) {
    uint64_t chunk = loadEightBytes(digits + done);
    if (!allDigits(chunk)) return false;
    value = value * kPowersOfTen[8] + eightDigitsValue(chunk);
  }
  if (size_t rest = count - done; rest > 0) {
    // The last eight bytes, with the digits already taken turned into leading zeros.
    uint64_t taken = (uint64_t{1} << (8 * (8 - rest))) - 1;
    uint64_t chunk = (loadEightBytes(digits + count - 8) & ~taken) | (kZeroBytes & taken);
    if (!allDigits(chunk)) return false;
    value = value * kPowersOfTen[rest] + eightDigitsValue(chunk);
  }
  return true;
}

/// The common tick of 8 to 15 digits followed by `terminator`, from the first 16 bytes of
/// `text`, which must be there: sets `value` and gives true, or gives false for any other
/// start (which the caller then examines in full).
inline bool parseEightToFifteenThen(const char* text, char terminator, uint64_t& value) {
  uint64_t high = loadEightBytes(text);
  uint64_t low = loadEightBytes(text + 8);
  uint64_t lowNonDigits = nonDigitBytes(low);
  if (nonDigitBytes(high) != 0 || lowNonDigits == 0) return false;
  unsigned lowDigits = static_cast<unsigned>(std::countr_zero(lowNonDigits)) / 8;
  if (static_cast<char>(low >> (8 * lowDigits)) != terminator) return false;
  // The digits of `low` moved to its top, below them zero bytes as leading zeros (two shifts,
  // as a shift by 64 would be undefined when there are none).
  uint64_t lowAligned = (low << (56 - 8 * lowDigits)) << 8;
  value = eightDigitsValue(high) * kPowersOfTen[lowDigits] + eightDigitsValue(lowAligned);
  return true;
}

}  // namespace decimal_digits
