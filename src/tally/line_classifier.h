#pragma once
// What one line of a replay log is: nothing of interest, a restart marker, or a record with
// its tick.

#include <cstdint>
#include <string_view>

#include "line_sink.h"
#include "tally/decimal_digits.h"

enum class LineKind { ignored, restart, record };

struct LineOutcome {
  LineKind kind = LineKind::ignored;
  int64_t tick = 0;  ///< for a record: nanoseconds since the recording was started
};

/// The bytes of the control characters that trimming removes: the single bytes, and the second
/// byte of the two-byte controls U+0080 to U+009F, whose first is `kC1Lead`.
inline bool isSingleByteControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
inline bool isC1Continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0x9F; }
inline constexpr unsigned char kC1Lead = 0xC2;

/// The first field of a restart line.
inline constexpr std::string_view kRestartWord = "START";

/// The line without the control characters (U+0000 to U+001F, U+007F to U+009F, decoded as
/// UTF-8) at its start and then at its end. A byte that is not valid UTF-8 stops the trimming.
std::string_view trimLine(std::string_view line);

/// Classifies one line as read (with its line feed): trims it, then a line without a comma is
/// ignored, a first field "START" is a restart, a first field that is a tick (a signed 64-bit
/// decimal integer: an optional "+" or "-", then one or more digits and nothing else) makes a
/// record.
/// Any other first field is reported to `out` as "invalid tick: '%s'\n\n\n%s\n" (the field,
/// the trimmed line) and the line is ignored.
LineOutcome classifyLineInFull(std::string_view line, const LineSink& out);

/// The bad-tick report, "invalid tick: '%s'\n\n\n%s\n", in the parts around its two texts.
inline constexpr std::string_view kBadTickOpening = "invalid tick: '";
inline constexpr std::string_view kBadTickBetween = "'\n\n\n";
inline constexpr std::string_view kBadTickClosing = "\n";

/// Writes the bad-tick report of the first field and the trimmed line to `out`, as one text.
void reportBadTick(std::string_view field, std::string_view trimmed, const LineSink& out);

/// The common line, decided without trimming: at most 19 digits that fit, then a comma.
/// Trimming cannot change its outcome: it starts with a digit, and the comma stays.
inline bool isPlainRecord(std::string_view line, int64_t& tick) {
  uint64_t magnitude;
  // Ticks of 8 to 15 digits (a tenth of a second to eleven days) take the shortest path.
  if (line.size() >= 16 && decimal_digits::parseEightToFifteenThen(line.data(), ',', magnitude)) {
    tick = static_cast<int64_t>(magnitude);
    return true;
  }
  size_t digits = decimal_digits::countLeading(line.data(), line.size());
  if (digits == 0 || digits > decimal_digits::kMaxSignificant || digits == line.size() ||
      line[digits] != ',')
    return false;
  if (!decimal_digits::parse(line.data(), digits, magnitude) || magnitude > uint64_t{INT64_MAX})
    return false;
  tick = static_cast<int64_t>(magnitude);
  return true;
}

/// Classifies one line as `classifyLineInFull` does, deciding a plain record line inline: this
/// runs for every line of logs of many gigabytes.
inline LineOutcome classifyLine(std::string_view line, const LineSink& out) {
  if (int64_t tick; isPlainRecord(line, tick)) return {LineKind::record, tick};
  return classifyLineInFull(line, out);
}
