/*
 * Runs one table of byte strings through both the decoder and the validity check. The expected
 * validity is derived from the expected characters, which ties the two functions together: a text
 * is valid exactly when decoding it replaces nothing.
 */
#include "chart/fonts/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(DecodeUtf8, ReplacesEachByteOutsideAValidSequenceAndIsValidOnlyWithout) {
  // Some literals are split in two because a hex escape takes every hex digit that follows:
  // written in one piece, the A after \x82 would be read as part of the escape.
  const std::vector<std::pair<std::string, std::u32string>> cases = {
      {"", U""},
      {"Vandrel PPM", U"Vandrel PPM"},
      {"\xc3\xa9", U"\u00e9"},
      {"\xe2\x82\xac", U"\u20ac"},
      {"\xef\xbf\xbd", U"\ufffd"},
      {"\xf0\x9f\x98\x80", U"\U0001F600"},
      {"\xf4\x8f\xbf\xbf", U"\U0010FFFF"},
      {"\xc0\x80", U"\ufffd\ufffd"},                      // overlong
      {"\xe0\x80\x80", U"\ufffd\ufffd\ufffd"},            // overlong
      {"\xed\xa0\x80", U"\ufffd\ufffd\ufffd"},            // surrogate
      {"\xf4\x90\x80\x80", U"\ufffd\ufffd\ufffd\ufffd"},  // past U+10FFFF
      {"\xe2\x82", U"\ufffd\ufffd"},                      // cut short
      {"\xe2\x82"
       "A",
       U"\ufffd\ufffdA"},
      {"\x80", U"\ufffd"},
      {"a\xff"
       "b",
       U"a\ufffdb"},
      {"\xf8\x88\x80\x80\x80", U"\ufffd\ufffd\ufffd\ufffd\ufffd"},
  };
  for (const auto& [text, expected] : cases) {
    std::u32string decoded = decodeUtf8(text);
    // PrintToString escapes unprintable bytes, so a failing malformed input can still be read in
    // the message.
    EXPECT_EQ(decoded, expected) << testing::PrintToString(text);
    // U+FFFD written out is a character like any other.
    const bool valid = expected.find(U'\ufffd') == std::u32string::npos || text == "\xef\xbf\xbd";
    EXPECT_EQ(isValidUtf8(text), valid) << testing::PrintToString(text);
  }
}

}  // namespace
