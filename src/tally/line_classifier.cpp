#include "tally/line_classifier.h"

#include <string>

#include "tally/decimal_digits.h"

// Implementation notes. Among the characters that UTF-8 can encode, the controls to trim are
// the single bytes 0x00-0x1F and 0x7F and the two-byte sequences 0xC2 0x80-0x9F (U+0080 to
// U+009F). Every other valid character, and every byte that is not part of a valid sequence,
// stops the trimming. Because 0xC2 is always the first byte of its sequence and a valid
// sequence holds no other such byte, "0xC2 then 0x80-0x9F" at either end of the line decodes
// as a C1 control whatever comes before it, so both ends can be trimmed without decoding the
// rest of the line.

namespace {

std::string_view trimStart(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    auto byte = static_cast<unsigned char>(text[start]);
    if (isSingleByteControl(byte)) {
      start += 1;
    } else if (byte == kC1Lead && start + 1 < text.size() &&
               isC1Continuation(static_cast<unsigned char>(text[start + 1]))) {
      start += 2;
    } else {
      break;
    }
  }
  return text.substr(start);
}

std::string_view trimEnd(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    auto byte = static_cast<unsigned char>(text[end - 1]);
    if (isSingleByteControl(byte)) {
      end -= 1;
    } else if (isC1Continuation(byte) && end >= 2 &&
               static_cast<unsigned char>(text[end - 2]) == kC1Lead) {
      end -= 2;
    } else {
      break;
    }
  }
  return text.substr(0, end);
}

/// Sets `tick` to the field's value as a signed 64-bit decimal integer; false when the field
/// is not one or does not fit.
bool parseTickInto(std::string_view field, int64_t& tick) {
  const char* digits = field.data();
  size_t count = field.size();
  bool negative = false;
  if (count > 0 && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    ++digits;
    --count;
  }
  if (count == 0) return false;
  // Leading zeros add nothing; past them, a number of more than 19 digits cannot fit.
  while (count > 1 && digits[0] == '0') {
    ++digits;
    --count;
  }
  if (count > decimal_digits::kMaxSignificant) return false;
  uint64_t magnitude;
  if (!decimal_digits::parse(digits, count, magnitude)) return false;
  constexpr uint64_t kLargestPositive = uint64_t{INT64_MAX};
  if (magnitude > kLargestPositive + (negative ? 1 : 0)) return false;
  // Negating in unsigned arithmetic reaches -2^63 without overflow; the conversion back to
  // signed is modular.
  tick = static_cast<int64_t>(negative ? uint64_t{0} - magnitude : magnitude);
  return true;
}

}  // namespace

void reportBadTick(std::string_view field, std::string_view trimmed, const LineSink& out) {
  if (!out) return;
  std::string report;
  report.reserve(kBadTickOpening.size() + field.size() + kBadTickBetween.size() + trimmed.size() +
                 kBadTickClosing.size());
  report.append(kBadTickOpening).append(field).append(kBadTickBetween);
  report.append(trimmed).append(kBadTickClosing);
  out(report);
}

std::string_view trimLine(std::string_view line) { return trimEnd(trimStart(line)); }

LineOutcome classifyLineInFull(std::string_view line, const LineSink& out) {
  std::string_view trimmed = trimLine(line);
  // Only the first field counts; a line without a comma has none and is ignored.
  size_t comma = trimmed.find(',');
  if (comma == std::string_view::npos) return {LineKind::ignored};
  std::string_view first = trimmed.substr(0, comma);
  if (first == kRestartWord) return {LineKind::restart};
  if (int64_t tick; parseTickInto(first, tick)) return {LineKind::record, tick};
  // Neither a restart nor a tick: reported, and not counted.
  reportBadTick(first, trimmed, out);
  return {LineKind::ignored};
}
