// The line reader, the line classifier and the tally over arbitrary bytes, checked against
// plain reference versions written for clarity rather than speed; then the same log counted
// whole by countLog (its block scans and in-place counting: built once with SSE2 and once as
// log_reader_portable_fuzzer without), checked against the same reference.
//
// Input layout: byte 0 says how the source ends (bit 0: a failed read rather than the end of
// the file) and how many chunk-size bytes follow (bits 1-3, plus one). Each chunk-size byte
// gives the size of one read, used in turn: 1 to 255 bytes, or 0 for as much as the buffer
// takes. The rest is the log. So the buffer's refills fall at every possible place in a line.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "series_point.h"
#include "tally/chunked_source.h"
#include "tally/for_each_log_line.h"
#include "tally/line_classifier.h"
#include "tally/log_counter.h"
#include "tally/log_reader.h"
#include "tally/tally.h"

namespace {

// Reference trimming: decode the whole line as UTF-8, one character per valid sequence and one
// per byte that does not start one, then drop control characters from both ends.

struct Character {
  size_t length;
  bool isControl;
};

// The reference code is left out of the coverage that guides the fuzzer: its branches say
// nothing about the code under test and would only slow the search.
#define PPM_NO_COVERAGE __attribute__((no_sanitize("coverage")))

PPM_NO_COVERAGE Character decodeAt(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return {1, lead < 0x20 || lead == 0x7F};
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  uint32_t minimum = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
  if (lead < 0xC0 || lead > 0xF4 || at + length > text.size()) return {1, false};
  uint32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {1, false};
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return {1, false};
  return {length, value >= 0x7F && value <= 0x9F};
}

PPM_NO_COVERAGE std::string_view referenceTrim(std::string_view line) {
  std::vector<Character> characters;
  for (size_t at = 0; at < line.size();) {
    characters.push_back(decodeAt(line, at));
    at += characters.back().length;
  }
  size_t first = 0, start = 0;
  while (first < characters.size() && characters[first].isControl)
    start += characters[first++].length;
  size_t last = characters.size(), end = line.size();
  while (last > first && characters[last - 1].isControl) end -= characters[--last].length;
  return line.substr(start, end - start);
}

PPM_NO_COVERAGE std::optional<int64_t> referenceTick(std::string_view field) {
  bool negative = false;
  if (!field.empty() && (field[0] == '+' || field[0] == '-')) {
    negative = field[0] == '-';
    field.remove_prefix(1);
  }
  if (field.empty()) return std::nullopt;
  // The magnitude in an unsigned 64-bit number, which holds 2^63 (INT64_MIN's) and stops there.
  const uint64_t limit = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative && magnitude == limit) return std::nullopt;
  return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}

LineOutcome referenceClassify(std::string_view line, std::string& report) {
  std::string_view trimmed = referenceTrim(line);
  size_t comma = trimmed.find(',');
  if (comma == std::string_view::npos) return {LineKind::ignored};
  std::string_view first = trimmed.substr(0, comma);
  if (first == "START") return {LineKind::restart};
  if (std::optional<int64_t> tick = referenceTick(first)) return {LineKind::record, *tick};
  report = "invalid tick: '" + std::string(first) + "'\n\n\n" + std::string(trimmed) + "\n";
  return {LineKind::ignored};
}

/// The tally as the rules state it, on an ordered map.
struct ReferenceTally {
  std::map<int64_t, int64_t> ppm;
  int64_t curWindow = 0, windowOffset = 0;
  std::string printed;

  int64_t countOf(int64_t window) const {
    auto entry = ppm.find(window);
    return entry == ppm.end() ? 0 : entry->second;
  }
  void count(int64_t tick) {
    int64_t window = wrappingAdd(windowOffset, tick / kTicksPerWindow);
    if (window != curWindow) {
      printed += "ppm=" + std::to_string(countOf(wrappingAdd(window, -1))) + "\n";
      curWindow = window;
    }
    ++ppm[window];
  }
  void list() {
    for (auto [window, count] : ppm)
      printed += std::to_string(window) + ", " + std::to_string(count) + "\n";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ChunkedSource source;
  source.endsInFailure = data[0] & 1;
  size_t sizeCount = std::min<size_t>(((data[0] >> 1) & 7) + 1, size - 1);
  source.sizes.assign(data + 1, data + 1 + sizeCount);
  if (source.sizes.empty()) source.sizes.push_back(0);
  source.log.assign(reinterpret_cast<const char*>(data) + 1 + sizeCount, size - 1 - sizeCount);

  LogReader reader(source);
  Tally tally;
  ReferenceTally reference;
  std::string delivered, printed;
  const LineSink out = [&](std::string_view text) { printed += text; };
  LogLine end = forEachLogLine(reader, [&](std::string_view line) {
    check(!line.empty() && line.find('\n') == line.size() - 1,
          "a line holds one line feed, at its end");
    delivered += line;

    std::string expectedReport, fullReport;
    LineOutcome expected = referenceClassify(line, expectedReport);
    size_t printedBefore = printed.size();
    LineOutcome outcome = classifyLine(line, out);
    check(outcome.kind == expected.kind && outcome.tick == expected.tick, "classification");
    check(printed.substr(printedBefore) == expectedReport, "the bad-tick report");
    LineOutcome full =
        classifyLineInFull(line, [&](std::string_view text) { fullReport.append(text); });
    check(full.kind == outcome.kind && full.tick == outcome.tick && fullReport == expectedReport,
          "the inline path agrees with the full classification");

    reference.printed += expectedReport;
    if (outcome.kind == LineKind::restart) {
      rebase(tally);
      reference.windowOffset = reference.curWindow;
    } else if (outcome.kind == LineKind::record) {
      countRecord(tally, outcome.tick, out);
      reference.count(outcome.tick);
    }
  });
  check(end.kind == (source.endsInFailure ? LogLineKind::readFailure : LogLineKind::endOfInput),
        "the input ends as the source did");
  check(end.kind != LogLineKind::readFailure || end.error == EIO, "the failure's errno");
  LogLine endAgain = readLogLine(reader);
  check(endAgain.kind == end.kind && endAgain.error == end.error, "the end is reported again");
  const std::string_view log = source.log;
  size_t lastLineFeed = log.rfind('\n');
  std::string_view complete =
      lastLineFeed == std::string_view::npos ? "" : log.substr(0, lastLineFeed + 1);
  check(delivered == complete, "every complete line is delivered, in order, and nothing else");

  std::vector<SeriesPoint> pts = listTally(tally, out);
  reference.list();
  check(printed == reference.printed, "progress lines and listing");

  // The whole log again, read in the same pieces and counted by countLog.
  ChunkedSource again = source;
  again.position = again.nextSize = 0;
  LogReader wholeReader(again);
  Tally wholeTally;
  std::string wholePrinted;
  const LineSink wholeOut = [&](std::string_view text) { wholePrinted += text; };
  CountEnd whole = countLog(wholeReader, wholeTally, wholeOut);
  check(!whole.failure && whole.readError == (source.endsInFailure ? EIO : 0),
        "countLog ends as the source did");
  std::vector<SeriesPoint> wholePts = listTally(wholeTally, wholeOut);
  check(wholePrinted == reference.printed, "countLog: reports, progress lines and listing");
  check(wholePts.size() == pts.size(), "countLog: one point per window");
  check(pts.size() == reference.ppm.size(), "one point per window");
  size_t i = 0;
  for (auto [window, count] : reference.ppm) {
    check(pts[i].x == static_cast<double>(window) && pts[i].y == static_cast<double>(count),
          "the points follow the listing");
    ++i;
  }
  return 0;
}
