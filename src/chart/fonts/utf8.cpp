/*
 * Converts between UTF-8 bytes and code points. Decoding and the validity check walk a text from
 * the front through the same single-sequence decoder, so they agree on what is malformed: one
 * substitutes a replacement character and goes on, the other stops. Encoding is separate and picks
 * its length from the code point's size alone.
 */
#include "chart/fonts/utf8.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

/// Decodes the sequence at the start of `text`; 0 bytes used when it is not a valid one.
size_t decodeOne(std::string_view text, char32_t& character) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(0);
  if (lead < 0x80) {
    character = lead;
    return 1;
  }
  size_t length;
  char32_t value;
  // The least value that needs this length: C0 80 yields 0, below 0x80, and is refused.
  char32_t smallest;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!isContinuation(byte(i))) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 2 * 64 + 2 = 130, then
    // 130 * 64 + 44 = 0x20AC.
    value = value << 6 | (byte(i) & 0x3F);
  }
  // Overlong forms, encoded surrogates and values past Unicode are not characters.
  if (value < smallest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  character = value;
  return length;
}

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
  std::u32string characters;
  while (!text.empty()) {
    char32_t character = 0;
    size_t used = decodeOne(text, character);
    if (used == 0) {
      characters.push_back(kReplacement);
      // Dropping a single byte lets decoding resume at the next one, so E2 82 41 gives two
      // replacements and then A.
      used = 1;
    } else {
      characters.push_back(character);
    }
    text.remove_prefix(used);
  }
  return characters;
}

bool isValidUtf8(std::string_view text) {
  while (!text.empty()) {
    char32_t character = 0;
    const size_t used = decodeOne(text, character);
    if (used == 0) return false;
    text.remove_prefix(used);
  }
  return true;
}

void appendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}
