/*
 * Checks the text helpers of the counts file against tables of inputs and exact outputs: CSV
 * quoting, JSON escaping, decimal products of two 64-bit integers, and the format chosen from a
 * file name. The tests share no state, so a row can be added to one table without touching the
 * others.
 */
#include "app/counts_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

namespace {

TEST(CountsFile, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
  // A comma, double quote, line feed or carriage return brings the quotes, and an inner quote is
  // doubled; a blank or an empty text stays bare.
  const std::pair<std::string, std::string> cases[] = {
      {"a.log", "a.log"},
      {"", ""},
      {"with space", "with space"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\nfeed", "\"line\nfeed\""},
      {"cr\r", "\"cr\r\""},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(csvField(text), field) << text;
}

TEST(CountsFile, JsonStringsEscapeWhatTheyMustAndAreAlwaysUtf8) {
  // The length 4 keeps the trailing NUL, which a string built from the bare literal would lose.
  const std::pair<std::string, std::string> cases[] = {
      {"a.log", "\"a.log\""},
      {"q\"b\\s", "\"q\\\"b\\\\s\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {std::string("nul\0", 4), "\"nul\\u0000\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},  // a byte that is not UTF-8: U+FFFD
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(jsonString(text), json) << text;
}

TEST(CountsFile, WindowStartsAreExactBeyondSixtyFourBits) {
  constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  // The largest product, INT64_MIN squared, is 2^126.
  const std::tuple<int64_t, int64_t, std::string> cases[] = {
      {0, 60'000'000'000, "0"},
      {-7, 60'000'000'000, "-420000000000"},
      {0, -5, "0"},
      {kMin, 1, "-9223372036854775808"},
      {153722867280912930, 60'000'000'000, "9223372036854775800000000000"},
      {kMax, kMax, "85070591730234615847396907784232501249"},
      {kMin, kMax, "-85070591730234615856620279821087277056"},
      {kMin, kMin, "85070591730234615865843651857942052864"},
  };
  for (const auto& [a, b, product] : cases) EXPECT_EQ(decimalProduct(a, b), product) << a << b;
}

TEST(CountsFile, TheFormatIsTheNamesEnding) {
  // Case does not matter, and only the last ending counts: "a.csv.gz" has no format.
  EXPECT_EQ(countsFormatOfName("-"), CountsFormat::csv);
  EXPECT_EQ(countsFormatOfName("a.csv"), CountsFormat::csv);
  EXPECT_EQ(countsFormatOfName("dir/A.JSON"), CountsFormat::json);
  EXPECT_FALSE(countsFormatOfName("a.csv.gz"));
  EXPECT_FALSE(countsFormatOfName("--"));
  EXPECT_EQ(countsFormatSuffixes(), ".csv or .json");
}

}  // namespace
