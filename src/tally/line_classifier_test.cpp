/*
 * Checks how single log lines are classified, first against a table of hand-written outcomes and
 * then against a slow second implementation on random lines. Both go through `classify`, which
 * calls `classifyLine`, so plain records meet the inline path and other lines the full one, and
 * which keeps the printed text beside the outcome. The slow side takes a line through `decode`,
 * `naiveTrim` and `naiveTick` to `naiveClassify`, and shares no parsing or trimming with the real
 * one. A change to the rules for ticks, trimming or reports therefore has to be made in the table
 * and in the naive classifier alike.
 */
#include "tally/line_classifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tally/case_test_name.h"

namespace {

struct Classified {
  LineOutcome outcome;
  // One entry per call of the sink, so a report split over two prints differs from the same text
  // printed at once.
  std::vector<std::string> printed;
};

Classified classify(std::string_view line) {
  Classified result;
  // The sink must copy the text: the view it gets points into a string local to the reporting
  // function, gone once the call returns.
  result.outcome =
      classifyLine(line, [&](std::string_view text) { result.printed.emplace_back(text); });
  return result;
}

// Spells the format out a second time rather than borrowing it from the classifier, so a change
// there shows up as a failure. Field "x" of the line "x,a" gives "invalid tick: 'x'", three line
// feeds, "x,a" and a last line feed.
std::string badTickReport(std::string_view field, std::string_view trimmed) {
  return "invalid tick: '" + std::string(field) + "'\n\n\n" + std::string(trimmed) + "\n";
}

struct Case {
  const char* name;
  // A `std::string` rather than a C string, because some lines hold NUL bytes.
  std::string line;
  LineKind kind;
  // Compared for records only; in other rows it is a filler that lets the row go on to `report`.
  int64_t tick = 0;
  // Empty means that nothing may be printed. This is unambiguous, as even an empty field yields a
  // report with text in it.
  std::string report = "";  // the one print expected, if any
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

using namespace std::string_literals;

// Lines holding a NUL need the `s` suffix, or the string would end at that NUL. A literal is split
// after an escape when a digit follows: "\x7f5" would read as one longer hexadecimal escape, and
// "\05" as the single byte 5. The digit counts straddle the limits of the inline path: 8 to 15
// digits take the shortest route only in a line of at least 16 bytes, so "12345678,a\n" with its
// 11 bytes goes by the digit count instead.
const Case kCases[] = {
    {"plain record", "5,a\n", LineKind::record, 5},
    {"record without further fields", "5,\n", LineKind::record, 5},
    {"carriage return and line feed", "5,a\r\n", LineKind::record, 5},
    {"tab before the tick", "\t5,a\n", LineKind::record, 5},
    {"NUL before the tick",
     "\0"s
     "5,a\n",
     LineKind::record, 5},
    {"DEL before the tick",
     "\x7f"
     "5,a\n",
     LineKind::record, 5},
    {"controls at both ends",
     "\t\x01\x1f"
     "12,a\t\0\r\n"s,
     LineKind::record, 12},
    {"blank before the tick", " 5,a\n", LineKind::ignored, 0, badTickReport(" 5", " 5,a")},
    {"blank after the tick", "5 ,a\n", LineKind::ignored, 0, badTickReport("5 ", "5 ,a")},
    {"report drops the carriage return", "x,a\r\n", LineKind::ignored, 0,
     badTickReport("x", "x,a")},
    {"blanks inside the line stay", "x, a b \r\n", LineKind::ignored, 0,
     badTickReport("x", "x, a b ")},
    {"empty line", "\n", LineKind::ignored},
    {"control characters only", "\t\r\0\x7f\n"s, LineKind::ignored},
    {"no comma", "12345\n", LineKind::ignored},
    {"lone START", "START\n", LineKind::ignored},
    {"START and a comma", "START,\n", LineKind::restart},
    {"START with fields", "START,replay,7\n", LineKind::restart},
    {"START after a tab", "\tSTART,\n", LineKind::restart},
    {"START in lower case", "start,\n", LineKind::ignored, 0, badTickReport("start", "start,")},
    {"blank before START", " START,\n", LineKind::ignored, 0, badTickReport(" START", " START,")},
    {"blank after START", "START ,\n", LineKind::ignored, 0, badTickReport("START ", "START ,")},
    {"plus sign", "+5,a\n", LineKind::record, 5},
    {"minus sign", "-5,a\n", LineKind::record, -5},
    {"leading zeros", "007,a\n", LineKind::record, 7},
    {"minus zero", "-0,a\n", LineKind::record, 0},
    {"fraction", "1.5,a\n", LineKind::ignored, 0, badTickReport("1.5", "1.5,a")},
    {"hexadecimal", "0x10,a\n", LineKind::ignored, 0, badTickReport("0x10", "0x10,a")},
    {"exponent", "5e3,a\n", LineKind::ignored, 0, badTickReport("5e3", "5e3,a")},
    {"digit separator", "1_000,a\n", LineKind::ignored, 0, badTickReport("1_000", "1_000,a")},
    {"lone plus", "+,a\n", LineKind::ignored, 0, badTickReport("+", "+,a")},
    {"lone minus", "-,a\n", LineKind::ignored, 0, badTickReport("-", "-,a")},
    {"two signs", "+-5,a\n", LineKind::ignored, 0, badTickReport("+-5", "+-5,a")},
    {"largest tick", "9223372036854775807,a\n", LineKind::record, INT64_MAX},
    {"2^63", "9223372036854775808,a\n", LineKind::ignored, 0,
     badTickReport("9223372036854775808", "9223372036854775808,a")},
    {"-2^63", "-9223372036854775808,a\n", LineKind::record, INT64_MIN},
    {"below -2^63", "-9223372036854775809,a\n", LineKind::ignored, 0,
     badTickReport("-9223372036854775809", "-9223372036854775809,a")},
    {"far too many digits", "123456789012345678901234567890,a\n", LineKind::ignored, 0,
     badTickReport("123456789012345678901234567890", "123456789012345678901234567890,a")},
    {"many leading zeros", "0000000000000000000000009223372036854775807,a\n", LineKind::record,
     INT64_MAX},
    {"eight digits, short line", "12345678,a\n", LineKind::record, 12345678},
    {"fifteen digits", "123456789012345,a,b,c,d\n", LineKind::record, 123456789012345},
    {"sixteen digits", "1234567890123456,a\n", LineKind::record, 1234567890123456},
    {"digit run with a letter after eight", "12345678x012,abcdefgh\n", LineKind::ignored, 0,
     badTickReport("12345678x012", "12345678x012,abcdefgh")},
    {"lone comma", ",\n", LineKind::ignored, 0, badTickReport("", ",")},
    {"two commas", ",,\n", LineKind::ignored, 0, badTickReport("", ",,")},
    {"byte-order mark stays",
     "\xef\xbb\xbf"
     "5,a\n",
     LineKind::ignored, 0,
     badTickReport("\xef\xbb\xbf"
                   "5",
                   "\xef\xbb\xbf"
                   "5,a")},
    {"no-break space stays",
     "\xc2\xa0"
     "5,a\n",
     LineKind::ignored, 0,
     badTickReport("\xc2\xa0"
                   "5",
                   "\xc2\xa0"
                   "5,a")},
    {"C1 control as UTF-8 at the start",
     "\xc2\x85"
     "5,a\n",
     LineKind::record, 5},
    {"C1 controls as UTF-8 at the end", "x,a\xc2\x80\xc2\x9f\n", LineKind::ignored, 0,
     badTickReport("x", "x,a")},
    {"lone C1 byte at the start stays",
     "\x85"
     "5,a\n",
     LineKind::ignored, 0,
     badTickReport("\x85"
                   "5",
                   "\x85"
                   "5,a")},
    {"lone C1 byte at the end stays", "x,a\x85\n", LineKind::ignored, 0,
     badTickReport("x", "x,a\x85")},
    {"lead byte before a C1 control stays", "x,a\xc2\xc2\x85\n", LineKind::ignored, 0,
     badTickReport("x", "x,a\xc2")},
    {"overlong NUL stays",
     "\xc0\x80"
     "5,a\n",
     LineKind::ignored, 0,
     badTickReport("\xc0\x80"
                   "5",
                   "\xc0\x80"
                   "5,a")},
    {"overlong C1 control stays", "x,a\xe0\x82\x85\n", LineKind::ignored, 0,
     badTickReport("x", "x,a\xe0\x82\x85")},
    {"encoded surrogate stays", "x,a\xed\xa0\x80\n", LineKind::ignored, 0,
     badTickReport("x", "x,a\xed\xa0\x80")},
    {"no line feed", "5,a", LineKind::record, 5},
};

class ClassifyLine : public testing::TestWithParam<Case> {};

TEST_P(ClassifyLine, GivesOutcomeAndReport) {
  const Case& c = GetParam();
  Classified result = classify(c.line);
  EXPECT_EQ(result.outcome.kind, c.kind);
  // The tick means something only for a record, so the other kinds leave it unchecked.
  if (c.kind == LineKind::record) {
    EXPECT_EQ(result.outcome.tick, c.tick);
  }
  if (c.report.empty()) {
    EXPECT_TRUE(result.printed.empty());
  } else {
    // One print for the whole report.
    EXPECT_EQ(result.printed, std::vector<std::string>{c.report});
  }
}

// A row added to the table becomes a test of its own. The prefix names this suite
// Table/ClassifyLine, which keeps it apart from the plain ClassifyLine suite of the `TEST` cases
// below, whose fixture is a different class.
INSTANTIATE_TEST_SUITE_P(Table, ClassifyLine, testing::ValuesIn(kCases), CaseTestName());

// The first line has a 12-digit tick and takes the shortest inline path; the second fails at the
// "x" and must come back whole in its report, with nothing cut for length.
TEST(ClassifyLine, LongLineIsClassifiedLikeAShortOne) {
  std::string line = "120000000000," + std::string(10'000, 'x') + "\n";
  Classified result = classify(line);
  EXPECT_EQ(result.outcome.kind, LineKind::record);
  EXPECT_EQ(result.outcome.tick, 120'000'000'000);

  std::string bad = "12x," + std::string(10'000, 'y') + "\r\n";
  result = classify(bad);
  // Trimming takes off just the carriage return and the line feed, hence the size less 2.
  EXPECT_EQ(result.printed,
            std::vector<std::string>{badTickReport("12x", bad.substr(0, bad.size() - 2))});
}

// A deliberately naive classifier: decode the whole line as UTF-8 first, then trim, split and
// parse digit by digit. The real one takes shortcuts and must agree with it everywhere.

struct Character {
  // Byte offset and byte count within the decoded text.
  size_t start, length;
  bool control;
};

// The characters cover the text from start to end without gaps or overlaps, which lets `naiveTrim`
// cut by their offsets.
std::vector<Character> decode(std::string_view text) {
  std::vector<Character> characters;
  size_t i = 0;
  while (i < text.size()) {
    // Plain `char` may be signed, and then a byte such as 0xC2 would compare as negative.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // Zero marks a byte that cannot begin a sequence: a continuation byte, 0xC0 and 0xC1 (which
    // could only start overlong forms), and 0xF5 upwards.
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    uint32_t code = 0;
    // A sequence cut off by the end of the text is invalid; checking this first also keeps the
    // reads below in bounds.
    bool valid = length != 0 && i + length <= text.size();
    if (valid) {
      // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
      // 4. For 0xC2 0x85 that leaves 2, and the loop makes it 2 * 64 + 5 = 0x85, a C1 control.
      code = length == 1 ? lead : lead & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) valid = false;
        code = (code << 6) | (byte(i + k) & 0x3F);
      }
    }
    // Indexed by sequence length; a smaller code is an overlong form. The bytes 0xE0 0x82 0x85
    // give 0x85, below 0x800, so they are not taken for the control U+0085.
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid &&
        (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
      valid = false;
    if (!valid) {
      // Only one byte is given up, and decoding resumes at the next. In 0xC2 0xC2 0x85 the first
      // byte thus stands alone and stops the trimming, while the other two still form a control.
      characters.push_back({i, 1, false});
      i += 1;
      continue;
    }
    characters.push_back({i, length, code <= 0x1F || (code >= 0x7F && code <= 0x9F)});
    i += length;
  }
  return characters;
}

std::string naiveTrim(std::string_view text) {
  std::vector<Character> characters = decode(text);
  size_t first = 0;
  while (first < characters.size() && characters[first].control) ++first;
  size_t last = characters.size();
  while (last > first && characters[last - 1].control) --last;
  // Empty text or nothing but controls: no character is left whose offsets could be used below.
  if (first == last) return "";
  size_t from = characters[first].start;
  size_t to = characters[last - 1].start + characters[last - 1].length;
  return std::string(text.substr(from, to - from));
}

// Gives no value for a field without digits, with a foreign character, or outside the signed
// 64-bit range.
std::optional<int64_t> naiveTick(const std::string& field) {
  size_t i = 0;
  bool negative = false;
  // The increment inside the comparison steps past the sign, whichever it is.
  if (!field.empty() && (field[0] == '+' || field[0] == '-')) negative = field[i++] == '-';
  if (i == field.size()) return std::nullopt;
  // The magnitude in an unsigned 64-bit number, which holds 2^63 (INT64_MIN's) and stops there.
  const uint64_t limit = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return std::nullopt;
    auto digit = static_cast<uint64_t>(field[i] - '0');
    // Tested before multiplying, so the magnitude never passes 2^63. After 922337203685477580 a
    // digit 8 is still accepted and gives exactly 2^63, while a 9 lowers the quotient to
    // 922337203685477579 and is refused.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // 2^63 itself fits only with a minus sign.
  if (!negative && magnitude == limit) return std::nullopt;
  // Unsigned subtraction wraps, so 2^63 maps to itself and converts to INT64_MIN, where negating a
  // signed value would overflow.
  if (negative) return static_cast<int64_t>(0 - magnitude);
  return static_cast<int64_t>(magnitude);
}

// Follows the same order of decisions as the real classifier: trim, look for a comma, then
// restart, tick, and last the report.
Classified naiveClassify(std::string_view line) {
  std::string trimmed = naiveTrim(line);
  size_t comma = trimmed.find(',');
  if (comma == std::string::npos) return {{LineKind::ignored}, {}};
  std::string first = trimmed.substr(0, comma);
  if (first == "START") return {{LineKind::restart}, {}};
  if (std::optional<int64_t> tick = naiveTick(first)) return {{LineKind::record, *tick}, {}};
  return {{LineKind::ignored}, {badTickReport(first, trimmed)}};
}

TEST(ClassifyLine, AgreesWithNaiveDecodingOnRandomLines) {
  // Pieces that meet the shortcuts' edges: digit runs around 8, 16 and 19 digits, signs,
  // controls, C1 controls valid and not, lead bytes, START.
  const std::vector<std::string> pieces = {"0",
                                           "1",
                                           "9",
                                           "12345678",
                                           "99999999",
                                           "00000000",
                                           "9223372036854775807",
                                           "+",
                                           "-",
                                           ",",
                                           ",",
                                           " ",
                                           "x",
                                           "/",
                                           ":",
                                           "START",
                                           "\t",
                                           "\r",
                                           "\n",
                                           "\x7f",
                                           "\xc2\x85",
                                           "\xc2",
                                           "\x85",
                                           "\x9f",
                                           "\xc2\xa0",
                                           "\xef\xbb\xbf",
                                           "\xe0\x82\x85",
                                           std::string(1, '\0'),
                                           "~"};
  // The fixed seed makes each run test the same lines. The numbers are reduced with `%` because
  // the standard fixes this generator's output but not that of its distributions.
  std::mt19937 random(20240611);
  for (int round = 0; round < 200'000; ++round) {
    std::string line;
    // Zero to seven pieces, so the empty line is among those tried.
    int count = static_cast<int>(random() % 8);
    for (int k = 0; k < count; ++k) line += pieces[random() % pieces.size()];
    if (random() % 2) line += "\n";
    Classified expected = naiveClassify(line);
    Classified actual = classify(line);
    // Stops at the first disagreement instead of going on through the remaining rounds, and prints
    // the line that caused it.
    ASSERT_EQ(actual.outcome.kind, expected.outcome.kind) << testing::PrintToString(line);
    if (expected.outcome.kind == LineKind::record) {
      ASSERT_EQ(actual.outcome.tick, expected.outcome.tick) << testing::PrintToString(line);
    }
    ASSERT_EQ(actual.printed, expected.printed) << testing::PrintToString(line);
  }
}

}  // namespace
