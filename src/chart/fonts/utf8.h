#pragma once

#include <string>
#include <string_view>

/// The characters of a UTF-8 text; each byte that is not part of a valid sequence (overlong
/// forms and encoded surrogates included) becomes one U+FFFD.
std::u32string decodeUtf8(std::string_view text);

/// Whether the text is valid UTF-8 throughout: no byte that decodeUtf8 would replace.
bool isValidUtf8(std::string_view text);

/// Appends the character's UTF-8 bytes (a code point up to U+10FFFF).
void appendUtf8(std::string& text, char32_t c);
