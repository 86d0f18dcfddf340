// A line longer than the reader's buffer, classified from its pieces (LongLine) while only what
// its outcome needs is kept: the outcome and the bad-tick report must be those of the whole
// line classified at once, whatever the pieces and however little is kept in memory before the
// temporary file takes the rest.
//
// Input layout: byte 0 is the size of each piece (0 taken as 1), byte 1 the bytes kept in
// memory; the rest, up to its first line feed, is the line, which gets its line feed.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "tally/line_classifier.h"
#include "tally/long_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t pieceSize = data[0] == 0 ? 1 : data[0];
  const size_t memoryBound = data[1];
  std::string line(reinterpret_cast<const char*>(data) + 2, size - 2);
  line = line.substr(0, line.find('\n')) + "\n";

  std::string expectedReport;
  const LineOutcome expected =
      classifyLineInFull(line, [&](std::string_view text) { expectedReport += text; });

  for (bool reportsWanted : {true, false}) {
    LongLine longLine(reportsWanted, memoryBound);
    std::string report;
    const LineSink out = [&](std::string_view text) { report += text; };
    size_t at = 0;
    for (; line.size() - at > pieceSize; at += pieceSize)
      check(static_cast<bool>(longLine.add(std::string_view(line).substr(at, pieceSize))),
            "a piece is kept");
    Result<LineOutcome> outcome =
        longLine.finish(std::string_view(line).substr(at), reportsWanted ? out : LineSink{});
    check(outcome.ok(), "the line is kept");
    check(outcome->kind == expected.kind && outcome->tick == expected.tick,
          "the outcome of the whole line");
    check(report == (reportsWanted ? expectedReport : std::string()),
          "the whole line's report, or none");
  }
  return 0;
}
