#include "app/command_line.h"

#include <getopt.h>

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tally/log_input.h"

namespace {

/// One option of the command line. To add an option: a field in RunOptions, an entry in
/// kOptions, and its use in the run.
struct OptionEntry {
  const char* longName;
  char shortName;  ///< '\0': none
  /// nullptr: the option takes no value; "[=...]": a value that may follow after "=" (long
  /// options only)
  const char* valueName;
  /// The help's description, lines separated by '\n', with an example.
  const char* help;
  /// Applies the option (with its value, empty for one without); a bad value is the error.
  Status (*apply)(Command& command, std::string_view value);
};

struct Unit {
  std::string_view name;
  int64_t ticks;
};

// Largest first: windowWidthText names a width by the first unit that divides it.
constexpr std::array<Unit, 7> kUnits{{{"d", 86'400'000'000'000},
                                      {"h", 3'600'000'000'000},
                                      {"min", 60'000'000'000},
                                      {"s", 1'000'000'000},
                                      {"ms", 1'000'000},
                                      {"us", 1'000},
                                      {"ns", 1}}};

/// Whether the text is valid UTF-8: no stray continuation byte, no overlong form, no encoded
/// surrogate, nothing above U+10FFFF.
bool isUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

/// A whole number of decimal digits only, or nothing when it is not one or does not fit.
std::optional<uint64_t> parseDigits(std::string_view digits) {
  uint64_t value = 0;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

Result<std::pair<int, int>> parseSize(std::string_view text) {
  const Error bad{"invalid size '" + std::string(text) + "' (WIDTHxHEIGHT in pixels, each from " +
                  std::to_string(kMinChartPixels) + " to " + std::to_string(kMaxChartPixels) + ")"};
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return bad;
  const std::optional<uint64_t> width = parseDigits(text.substr(0, x));
  const std::optional<uint64_t> height = parseDigits(text.substr(x + 1));
  const auto fits = [](std::optional<uint64_t> side) {
    return side && *side >= kMinChartPixels && *side <= kMaxChartPixels;
  };
  if (!fits(width) || !fits(height)) return bad;
  return std::pair{static_cast<int>(*width), static_cast<int>(*height)};
}

Status setText(std::optional<std::string>& field, const char* option, std::string_view value) {
  if (!isUtf8(value)) return Error{"--" + std::string(option) + ": the text is not valid UTF-8"};
  field = std::string(value);
  return success();
}

/// "--progress" and "--spark": on a terminal, or with "=always" whatever standard error is.
Status setTerminalOutput(TerminalOutput& field, const char* option, std::string_view value) {
  if (value.empty()) {
    field = TerminalOutput::onTerminal;
  } else if (value == "always") {
    field = TerminalOutput::always;
  } else {
    return Error{"invalid value '" + std::string(value) + "' of --" + option +
                 " (none, or =always)"};
  }
  return success();
}

const OptionEntry kOptions[] = {
    {"output", 'o', "FILE",
     "write the chart to FILE, in any directory, instead of\n"
     "ppm.png in the working directory; FILE must end in .png\n"
     "(-o charts/rate.png)",
     [](Command& c, std::string_view v) -> Status {
       // Found now rather than when the chart is saved, after the whole log.
       if (v.empty()) return Error{"--output: the file name is empty"};
       c.options.output = std::string(v);
       return success();
     }},
    {"window", 'w', "WIDTH",
     "count the records per window of WIDTH, a whole number\n"
     "and a unit: ns, us, ms, s, min, h or d (default 1min;\n"
     "-w 10s)",
     [](Command& c, std::string_view v) -> Status {
       Result<int64_t> width = parseWindowWidth(v);
       if (!width) return width.error();
       c.options.ticksPerWindow = *width;
       return success();
     }},
    {"size", '\0', "WxH",
     "draw the chart W by H pixels, each from 128 to 4096;\n"
     "the texts keep their size, the data area grows\n"
     "(default 384x384; --size 1200x400)",
     [](Command& c, std::string_view v) -> Status {
       Result<std::pair<int, int>> size = parseSize(v);
       if (!size) return size.error();
       c.options.width = size->first;
       c.options.height = size->second;
       return success();
     }},
    {"title", '\0', "TEXT",
     "the chart's title (default \"Vandrel PPM vs. Time\";\n"
     "--title 'Requests of app1')",
     [](Command& c, std::string_view v) { return setText(c.options.title, "title", v); }},
    {"xlabel", '\0', "TEXT",
     "the X axis label (default \"1 min intervals\", with\n"
     "--window \"<width> intervals\"; --xlabel 'minutes')",
     [](Command& c, std::string_view v) { return setText(c.options.xLabel, "xlabel", v); }},
    {"ylabel", '\0', "TEXT",
     "the Y axis label (default \"PPM\", with --window\n"
     "\"records per <width>\"; --ylabel 'requests')",
     [](Command& c, std::string_view v) { return setText(c.options.yLabel, "ylabel", v); }},
    {"name", '\0', "TEXT",
     "the series' name in the legend, none when empty\n"
     "(default \"UAT\"; --name app1)",
     [](Command& c, std::string_view v) { return setText(c.options.name, "name", v); }},
    {"quiet", 'q', nullptr,
     "print no progress lines; the bad-tick reports and the\n"
     "listing stay (ppm -q app.log)",
     [](Command& c, std::string_view) -> Status {
       c.options.quiet = true;
       return success();
     }},
    {"zeros", '\0', nullptr,
     "list and draw every window between the first and the\n"
     "last that has no records, with count 0; at most\n"
     "10000000 of them (ppm --zeros app.log)",
     [](Command& c, std::string_view) -> Status {
       c.options.zeros = true;
       return success();
     }},
    {"no-markers", '\0', nullptr,
     "draw the line alone, without a ring on every point\n"
     "(ppm --no-markers app.log)",
     [](Command& c, std::string_view) -> Status {
       c.options.markers = false;
       return success();
     }},
    {"progress", '\0', "[=always]",
     "while the log is read, a line on standard error (when\n"
     "it is a terminal; =always: whatever it is), redrawn in\n"
     "place: the bytes read of the file's size, a bar, the\n"
     "rate and the time left (ppm --progress big.log)",
     [](Command& c, std::string_view v) {
       return setTerminalOutput(c.options.progress, "progress", v);
     }},
    {"spark", '\0', "[=always]",
     "after the listing, the counts as a line of block\n"
     "characters as wide as the terminal, on standard error\n"
     "(when it is a terminal; =always: whatever it is)\n"
     "(ppm -q --spark app.log)",
     [](Command& c, std::string_view v) { return setTerminalOutput(c.options.spark, "spark", v); }},
    {"start", '\0', "TIME",
     "show the X axis as times, TIME being that of tick 0:\n"
     "2026-03-01T09:00:00Z, 2026-03-01T09:00:00+01:00,\n"
     "2026-03-01 09:00 (in the labels' zone), @SECONDS of\n"
     "Unix time, or epoch when the ticks count nanoseconds\n"
     "since 1970 (--start 2026-03-01T09:00:00Z)",
     [](Command& c, std::string_view v) -> Status {
       Result<StartTime> start = parseStartTime(v);
       if (!start) return start.error();
       c.options.start = std::move(*start);
       return success();
     }},
    {"utc", '\0', nullptr,
     "with --start, the times in UTC rather than in the\n"
     "local zone of TZ (ppm --start epoch --utc app.log)",
     [](Command& c, std::string_view) -> Status {
       c.options.utc = true;
       return success();
     }},
    {"elapsed", '\0', nullptr,
     "show the X axis as the time since tick 0: 0:00, 0:30,\n"
     "2d 06:00 (ppm --elapsed app.log)",
     [](Command& c, std::string_view) -> Status {
       c.options.elapsed = true;
       return success();
     }},
    {"time-format", '\0', "FORMAT",
     "with --start, the major X labels as the strftime\n"
     "FORMAT makes them (--time-format '%H:%M:%S')",
     [](Command& c, std::string_view v) -> Status {
       if (v.empty()) return Error{"--time-format: the format is empty"};
       return setText(c.options.timeFormat, "time-format", v);
     }},
    {"help", 'h', nullptr, "print this help and exit (ppm --help)",
     [](Command& c, std::string_view) -> Status {
       c.kind = CommandKind::help;
       return success();
     }},
    {"version", '\0', nullptr, "print the version and exit (ppm --version)",
     [](Command& c, std::string_view) -> Status {
       c.kind = CommandKind::version;
       return success();
     }},
};

/// getopt_long's value for the option at `index`: its short name, or one past every byte.
int optionValue(size_t index) {
  const OptionEntry& entry = kOptions[index];
  return entry.shortName != '\0' ? entry.shortName : 256 + static_cast<int>(index);
}

const OptionEntry* optionOfValue(int value) {
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    if (optionValue(i) == value) return &kOptions[i];
  }
  return nullptr;
}

/// The long option's name as typed, without "--" and a value after "=".
std::string_view typedLongName(std::string_view word) {
  word.remove_prefix(2);
  return word.substr(0, word.find('='));
}

/// The option as the user wrote it: "--name" for a long option (its full name), "-c" for a
/// short one.
std::string optionAsTyped(const OptionEntry& entry, std::string_view word) {
  if (word.starts_with("--")) return "--" + std::string(entry.longName);
  return std::string("-") + entry.shortName;
}

/// What is wrong with a long option that getopt_long does not know: no option of that name,
/// or the start of several.
std::string unknownLongOption(std::string_view word) {
  const std::string_view typed = typedLongName(word);
  std::vector<std::string> candidates;
  for (const OptionEntry& entry : kOptions) {
    if (std::string_view(entry.longName).starts_with(typed))
      candidates.push_back("--" + std::string(entry.longName));
  }
  const std::string shown = "--" + std::string(typed);
  if (candidates.size() < 2) return "unknown option '" + shown + "'";
  std::string list;
  for (size_t i = 0; i < candidates.size(); ++i)
    list += (i == 0 ? "" : i + 1 == candidates.size() ? " or " : ", ") + candidates[i];
  return "ambiguous option '" + shown + "' (" + list + ")";
}

/// The usage error for getopt_long's '?' or ':' result.
std::string optionError(int result, std::string_view word) {
  const OptionEntry* entry = optionOfValue(optopt);
  if (result == ':' && entry != nullptr)
    return "option '" + optionAsTyped(*entry, word) + "' needs a value";
  if (entry != nullptr) return "option '" + optionAsTyped(*entry, word) + "' takes no value";
  if (optopt == 0 && word.starts_with("--")) return unknownLongOption(word);
  return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
}

/// The time options that need one another, or exclude one another; --start's TIME made an
/// instant in the labels' zone.
Status checkTimeOptions(RunOptions& options) {
  if (options.start && options.elapsed) return Error{"--start and --elapsed exclude each other"};
  if (options.utc && !options.start) return Error{"--utc needs --start"};
  if (options.timeFormat && !options.start) return Error{"--time-format needs --start"};
  if (!options.start) return success();
  Result<TimePoint> origin =
      resolveStartTime(*options.start, options.utc ? TimeZone::utc : TimeZone::local);
  if (!origin) return origin.error();
  options.origin = *origin;
  return success();
}

}  // namespace

Result<int64_t> parseWindowWidth(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text).append("'");
  const size_t unitStart = text.find_first_not_of("0123456789");
  const std::string_view digits = text.substr(0, unitStart);
  const std::string_view unitName =
      unitStart == std::string_view::npos ? std::string_view() : text.substr(unitStart);
  const Unit* unit = nullptr;
  for (const Unit& u : kUnits) {
    if (u.name == unitName) unit = &u;
  }
  if (digits.empty() || unit == nullptr) {
    return Error{"invalid window width " + quoted +
                 " (a whole number and a unit: ns, us, ms, s, min, h or d)"};
  }
  const std::optional<uint64_t> count = parseDigits(digits);
  const auto largest = static_cast<uint64_t>(INT64_MAX / unit->ticks);
  if (count && *count == 0) return Error{"invalid window width " + quoted + " (must be above 0)"};
  if (!count || *count > largest) {
    return Error{"window width " + quoted + " too large (at most " + std::to_string(largest) +
                 std::string(unit->name) + "; in nanoseconds it must fit 63 bits)"};
  }
  return static_cast<int64_t>(*count) * unit->ticks;
}

std::string windowWidthText(int64_t ticksPerWindow) {
  for (const Unit& unit : kUnits) {
    if (ticksPerWindow % unit.ticks == 0)
      return std::to_string(ticksPerWindow / unit.ticks) + " " + std::string(unit.name);
  }
  return std::to_string(ticksPerWindow) + " ns";  // not reached: every width is whole ns
}

std::string defaultXLabel(int64_t ticksPerWindow) {
  return windowWidthText(ticksPerWindow) + " intervals";
}

std::string defaultYLabel(int64_t ticksPerWindow) {
  if (ticksPerWindow == kTicksPerWindow) return "PPM";
  return "records per " + windowWidthText(ticksPerWindow);
}

Command parseCommandLine(int argc, char** argv) {
  Command command;
  command.word0 = argc > 0 ? argv[0] : "ppm";
  if (argc < 1) return command;

  // The table as getopt_long takes it. "-" first: words that are no options come back in
  // order (the first names the log), whatever POSIXLY_CORRECT says; ":" next: a missing value
  // is told apart from an unknown option, and getopt_long prints nothing itself.
  std::string shortOptions = "-:";
  std::vector<option> longOptions;
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    const OptionEntry& entry = kOptions[i];
    int hasValue = required_argument;
    if (entry.valueName == nullptr) hasValue = no_argument;
    if (entry.valueName != nullptr && entry.valueName[0] == '[') hasValue = optional_argument;
    longOptions.push_back({entry.longName, hasValue, nullptr, optionValue(i)});
    if (entry.shortName != '\0') {
      shortOptions += entry.shortName;
      if (entry.valueName != nullptr) shortOptions += ':';
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  optind = 0;  // glibc: start afresh, as for a new argument vector
  opterr = 0;
  bool haveLog = false;
  for (;;) {
    optopt = 0;
    const int result = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
    if (result == -1) break;
    if (result == 1) {
      if (!haveLog) command.log = optarg;
      haveLog = true;
      continue;
    }
    if (result == '?' || result == ':') {
      command.kind = CommandKind::usageError;
      command.error = optionError(result, optind > 0 ? argv[optind - 1] : "");
      return command;
    }
    const OptionEntry* entry = optionOfValue(result);
    if (Status applied = entry->apply(command, optarg != nullptr ? optarg : ""); !applied) {
      command.kind = CommandKind::usageError;
      command.error = applied.error().text;
      return command;
    }
    if (command.kind == CommandKind::help || command.kind == CommandKind::version) return command;
  }
  if (Status checked = checkTimeOptions(command.options); !checked) {
    command.kind = CommandKind::usageError;
    command.error = checked.error().text;
    return command;
  }
  // After "--" every word names a file.
  if (!haveLog && optind < argc) {
    command.log = argv[optind];
    haveLog = true;
  }
  if (haveLog) command.kind = CommandKind::run;
  return command;
}

std::string usageLine(std::string_view word0) { return std::string(word0) + " <replay log>\n"; }

std::string usageErrorText(std::string_view error) {
  return "ppm: error: " + std::string(error) + "\nTry 'ppm --help'.\n";
}

namespace {

/// "  -o, --output FILE   " or "      --size WxH      ", then the description, its further
/// lines indented to the same column.
std::string optionHelp(const OptionEntry& entry) {
  constexpr size_t kDescriptionColumn = 24;
  std::string names = "      ";
  if (entry.shortName != '\0') names.assign("  -").append(1, entry.shortName).append(", ");
  names.append("--").append(entry.longName);
  if (entry.valueName != nullptr) {
    if (entry.valueName[0] != '[') names.append(" ");  // "--spark[=always]": no blank
    names.append(entry.valueName);
  }
  if (names.size() + 2 > kDescriptionColumn)
    names.append("\n").append(kDescriptionColumn, ' ');
  else
    names.append(kDescriptionColumn - names.size(), ' ');
  std::string text = names;
  for (const char* c = entry.help; *c != '\0'; ++c) {
    text += *c;
    if (*c == '\n') text += std::string(kDescriptionColumn, ' ');
  }
  return text + "\n";
}

}  // namespace

std::string helpText(std::string_view word0) {
  std::string formats = readFormatsList();
  std::string options;
  for (const OptionEntry& entry : kOptions) options += optionHelp(entry);
  return usageLine(word0) +
         "Counts the records of a replay log per window (one minute unless --window says\n"
         "otherwise), prints the progress and the counts on standard output and draws them\n"
         "as a PNG chart, ppm.png in the working directory unless --output names another.\n"
         "The log \"-\" is standard input (./- names a file called -); " +
         formats +
         "\n"
         "compressed logs are read transparently.\n"
         "\n"
         "Options, before or after the log (\"--\" ends them):\n" +
         options +
         "\n"
         "Example: ppm -w 10s -o rate.png --size 1200x400 app.log.gz\n"
         "\n"
         "The chart's font, NimbusRomNo9L-Regu.ttf, is looked for first in the directories of\n"
         "PPM_FONT_PATH (separated by \":\").\n"
         "Exit status: 0 done; 1 a usage error (\"ppm: error: ...\" on standard error), no\n"
         "log given, or the log cannot be opened; 2 a failure, reported on standard error.\n";
}

std::string versionLine() { return std::string("ppm ") + PPM_VERSION + "\n"; }
