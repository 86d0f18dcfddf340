#pragma once
// The counts of every log as data: a CSV table (RFC 4180) or a JSON document, made while the
// logs are listed and written whole at the end of the run, to a file or to standard output.
//
// The text is kept as it is made (in memory up to 16 MiB, the rest in an unnamed temporary
// file), so that a listing of hundreds of millions of windows costs disk, not memory. A file is
// written beside its place under a temporary name and renamed into place once whole: a reader finds
// the old file or the new one, never a part.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/kept_output.h"
#include "error.h"
#include "line_sink.h"

enum class CountsFormat { csv, json };

/// The format that the name asks for: it ends in ".csv" or ".json" (in any case); "-",
/// standard output, is CSV. Nothing for any other name.
std::optional<CountsFormat> countsFormatOfName(std::string_view name);

/// The name endings accepted, as a message lists them: ".csv or .json".
std::string countsFormatSuffixes();

class CountsWriter {
 public:
  /// Counts in windows of `ticksPerWindow`.
  CountsWriter(CountsFormat format, int64_t ticksPerWindow);

  /// The next log's counts follow, under its name (any bytes: what is not UTF-8 is written as
  /// U+FFFD in JSON).
  void beginLog(std::string_view name);
  /// A window of the log begun last, in ascending order.
  void addWindow(int64_t window, int64_t count);

  /// Writes the counts to standard output through `standardOutput` for "-", else to the file
  /// of that name, replacing it (a link by the file; the mode of a file replaced is kept, a new
  /// one gets 0666 less the file-creation mask). Fails with "write <name>: <reason>", the file
  /// then as it was.
  Status finish(const std::string& name, const LineSink& standardOutput);

 private:
  CountsFormat format_;
  int64_t ticksPerWindow_;
  KeptOutput text_;
  std::string name_;  ///< the log begun last
  size_t logs_ = 0;
  bool firstWindow_ = true;
};

/// The decimal digits of a * b, exact: a window's start in nanoseconds, which may lie beyond
/// 64 bits (a window number near the end of its range times its width).
std::string decimalProduct(int64_t a, int64_t b);

/// The field as RFC 4180 writes it: in double quotes, its quotes doubled, when it holds a
/// comma, a quote, a carriage return or a line feed; else as it is.
std::string csvField(std::string_view text);

/// The text as a JSON string, quotes included: '"' and '\' escaped, control characters as
/// \u00XX (or \n, \r, \t), bytes that are not UTF-8 as U+FFFD.
std::string jsonString(std::string_view text);
