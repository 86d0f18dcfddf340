#pragma once
// Block-wise scans of the read buffer: the line feeds of 64 bytes as one bit mask, and the
// tick of a plain record line ("digits, comma") read in place.
//
// Both come in two forms with the same results: with SSE2 (part of every x86-64) and portable,
// eight bytes at a time in ordinary integers. The portable form is used off x86-64 (the SSE2
// form reads a 64-bit lane, which 32-bit x86 cannot, with or without SSE2), or everywhere when
// PPM_NO_SIMD is defined (so that the tests can run it on any machine).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tally/decimal_digits.h"

#if defined(__SSE2__) && defined(__x86_64__) && !defined(PPM_NO_SIMD)
#define PPM_VECTOR_SCAN 1
#include <emmintrin.h>
#else
#define PPM_VECTOR_SCAN 0
#endif

namespace buffer_scan {

/// Whether the SSE2 form was built.
inline constexpr bool kVector = PPM_VECTOR_SCAN;

/// Bit i set when byte i of the 64 bytes at `block` is a line feed.
inline uint64_t lineFeedMask(const char* block) {
#if PPM_VECTOR_SCAN
  const __m128i lineFeed = _mm_set1_epi8('\n');
  uint64_t mask = 0;
  for (size_t part = 0; part < 4; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed)));
    mask |= uint64_t{bits} << (16 * part);
  }
  return mask;
#else
  constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7F;
  uint64_t mask = 0;
  for (size_t word = 0; word < 8; ++word) {
    uint64_t offset = decimal_digits::loadEightBytes(block + 8 * word) ^ 0x0A0A0A0A0A0A0A0A;
    // The high bit of each byte that is zero (no carry crosses a byte: 0x7F + 0x7F < 0x100).
    uint64_t zeros = ~(((offset & kLowSeven) + kLowSeven) | offset) & decimal_digits::kHighBits;
    // Gathers the eight flags into the top byte, byte i's flag to bit 56 + i; the products
    // of the other bytes land on distinct bits below it, so nothing carries into it.
    uint64_t bits = ((zeros >> 7) * 0x0102040810204080) >> 56;
    mask |= bits << (8 * word);
  }
  return mask;
#endif
}

/// The tick of a line of 16 to 19 digits, a comma and more (a recording of more than eleven
/// days), when it fits a signed 64-bit tick. Not inlined: kept out of the way of the common
/// line's registers.
[[gnu::noinline]] inline bool longPlainTick(const char* line, uint64_t& tick) {
  size_t digits = 16 + decimal_digits::countLeading(line + 16, 4);
  if (digits > decimal_digits::kMaxSignificant || line[digits] != ',') return false;
  return decimal_digits::parse(line, digits, tick) && tick <= uint64_t{INT64_MAX};
}

/// How many of the 16 bytes at `line` are digits before the first that is not one (16 when
/// all are). Reads those 16 bytes, which must be readable.
inline unsigned leadingDigits(const char* line) {
#if PPM_VECTOR_SCAN
  const __m128i zero = _mm_set1_epi8('0');
  __m128i head = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line)), zero);
  __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(head, _mm_set1_epi8(9)), head);
  auto digitBits = static_cast<uint32_t>(_mm_movemask_epi8(isDigit));
  return static_cast<unsigned>(std::countr_one(digitBits));
#else
  uint64_t high = decimal_digits::nonDigitBytes(decimal_digits::loadEightBytes(line));
  if (high != 0) return static_cast<unsigned>(std::countr_zero(high)) / 8;
  uint64_t low = decimal_digits::nonDigitBytes(decimal_digits::loadEightBytes(line + 8));
  return low != 0 ? 8 + static_cast<unsigned>(std::countr_zero(low)) / 8 : 16;
#endif
}

/// The tick of a line that starts with 1 to 19 digits and a comma (the vector form; the
/// portable form takes 8 to 15 digits), in `tick`, when it fits a signed 64-bit tick; false
/// for any other line, which the caller then classifies in full. `digits` is what
/// `leadingDigits` gives for the line. Reads the 16 bytes before `line` and the 20 from it,
/// which must be readable; only the line's own bytes decide the outcome (the digits end at the
/// first byte that is not one, at the latest at the line's line feed).
inline bool plainTickOf(const char* line, unsigned digits, uint64_t& tick) {
#if PPM_VECTOR_SCAN
  if (digits == 16) return longPlainTick(line, tick);
  if (digits == 0 || line[digits] != ',') return false;
  // The 16 bytes that end with the last digit, the bytes before the first digit cleared: the
  // digits as a 16-digit number with leading zeros.
  const __m128i zero = _mm_set1_epi8('0');
  alignas(16) static constexpr uint8_t kKeepLast[32] = {
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + digits - 16));
  __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepLast + digits));
  __m128i values = _mm_and_si128(_mm_sub_epi8(tail, zero), keep);
  // Neighbours joined as in decimal_digits::eightDigitsValue, in 16-bit lanes: each byte pair
  // a + 256 b times 2561 holds 10 a + b in its high byte; then pairs of pairs (100, 1) and
  // pairs of those (10000, 1) by multiply-add.
  __m128i pairs = _mm_srli_epi16(_mm_mullo_epi16(values, _mm_set1_epi16(2561)), 8);
  __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  __m128i eights = _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_set1_epi32(0x00012710));
  auto halves = static_cast<uint64_t>(_mm_cvtsi128_si64(eights));
  tick = (halves & 0xFFFFFFFF) * 100'000'000 + (halves >> 32);
  return true;
#else
  (void)digits;
  return decimal_digits::parseEightToFifteenThen(line, ',', tick);
#endif
}

/// `plainTickOf` for a line whose digits are not counted yet.
inline bool plainTick(const char* line, uint64_t& tick) {
  return plainTickOf(line, leadingDigits(line), tick);
}

/// The first `count` (1 to 8) bytes at `text` as a big-endian number: the first byte in the
/// highest of the bytes used. Reads 8 bytes, which must be readable.
inline uint64_t leadingBytes(const char* text, unsigned count) {
  return __builtin_bswap64(decimal_digits::loadEightBytes(text)) >> (64 - 8 * count);
}

/// Whether the line starts with "START,": a restart, whatever follows (no trimming reaches
/// its first byte, and the comma ends the first field). Reads 8 bytes, which must be readable.
inline bool startsRestart(const char* line) {
  return leadingBytes(line, 6) == 0x53544152542C;  // "START,"
}

/// Whether the `length` bytes at `text` hold a comma. Reads 16 bytes at `text`, which must be
/// readable.
inline bool holdsComma(const char* text, size_t length) {
  if (length > 16) return std::memchr(text, ',', length) != nullptr;
  const uint64_t inLine = length == 16 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
#if PPM_VECTOR_SCAN
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  auto commas = static_cast<uint64_t>(
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')))));
  return (commas & inLine) != 0;
#else
  uint64_t commas = 0;
  for (size_t word = 0; word < 2; ++word) {
    // As in lineFeedMask: the high bit of each byte that is a comma, gathered into 8 bits.
    constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7F;
    uint64_t offset = decimal_digits::loadEightBytes(text + 8 * word) ^ 0x2C2C2C2C2C2C2C2C;
    uint64_t zeros = ~(((offset & kLowSeven) + kLowSeven) | offset) & decimal_digits::kHighBits;
    commas |= (((zeros >> 7) * 0x0102040810204080) >> 56) << (8 * word);
  }
  return (commas & inLine) != 0;
#endif
}

}  // namespace buffer_scan
