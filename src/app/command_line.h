#pragma once
// What the command line asks for: the usage line, the help, the version, a usage error, or a
// run over a log with its options.
//
// The options follow the GNU conventions of getopt_long: options anywhere before "--",
// "--opt=value" and "--opt value", "-o value" and "-ovalue", unambiguous abbreviations of long
// names. Every option is one entry of the table in command_line.cpp (names, value, help text
// and what it sets in `RunOptions`); the parsing and the help are made from that table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/start_time.h"
#include "app/terminal.h"
#include "chart/legend_placement.h"
#include "error.h"
#include "tally/tally.h"

/// What a run is asked for besides its log; each field holds its default until an option sets
/// it.
struct RunOptions {
  std::string output = "ppm.png";            ///< the chart's path
  int64_t ticksPerWindow = kTicksPerWindow;  ///< the width of a window in nanoseconds
  int width = 384, height = 384;             ///< the chart's size in pixels
  /// The chart's texts; unset: the defaults (see defaultXLabel and defaultYLabel).
  std::optional<std::string> title, xLabel, yLabel;
  /// The series' legend names, one per log in order; none given: "UAT" for one log, each
  /// log's file name for several.
  std::vector<std::string> names;
  /// The file the counts are written to as data ("-": standard output), when asked for.
  std::optional<std::string> counts;
  bool quiet = false;   ///< no progress lines
  bool zeros = false;   ///< windows without records between the first and the last, as 0
  bool markers = true;  ///< a ring on every point
  TerminalOutput progress = TerminalOutput::off;  ///< the progress line while the log is read
  TerminalOutput spark = TerminalOutput::off;     ///< the spark line after the listing
  /// The X axis as times: --start's TIME, as read and (once every option is known) as an
  /// instant in the labels' zone; or --elapsed.
  std::optional<StartTime> start;
  std::optional<TimePoint> origin;
  bool utc = false;                       ///< clock labels in UTC rather than the local zone
  bool elapsed = false;                   ///< labels as the time since tick 0
  std::optional<std::string> timeFormat;  ///< strftime format of the major labels
  /// The threads that count at once, 1 to kMaxThreads; 0: one per processor that the process
  /// may run on.
  unsigned threads = 0;
  /// The Y axis's fixed ends; unset: the data's.
  std::optional<double> yMinimum, yMaximum;
  bool logY = false;  ///< a logarithmic Y axis
  LegendPlacement legend = LegendPlacement::inside;
  bool restarts = false;  ///< a line at each window where a restart happened
  bool envelope = false;  ///< dense series as a band per pixel column and a line of its means
};

inline constexpr unsigned kMaxThreads = 1024;

/// The chart's size in pixels: each side from kMinChartPixels to kMaxChartPixels.
inline constexpr int kMinChartPixels = 128;
inline constexpr int kMaxChartPixels = 4096;

enum class CommandKind { usage, help, version, usageError, run };

struct Command {
  CommandKind kind = CommandKind::usage;
  std::string word0;  ///< the invocation name, unchanged
  /// For a run: the logs' paths, in order, "-" for standard input.
  std::vector<std::string> logs;
  std::string error;  ///< for a usage error: what is wrong, one line without a line feed
  RunOptions options;
};

/// Parses the words. Every word that is not an option names a log, in order ("-" is standard
/// input, at most once; "--" ends the options). No log and no other request: `usage`. The
/// first bad word or value ends the parsing with `usageError`, as do legend names given other
/// than once per log; -h, --help and --version end it with their request.
Command parseCommandLine(int argc, char** argv);

/// "<word 0> <replay log>" and a line feed.
std::string usageLine(std::string_view word0);

/// The usage error's two lines for standard error: "ppm: error: <error>" and "Try 'ppm
/// --help'.".
std::string usageErrorText(std::string_view error);

/// The usage line, then what the tool does, every option with an example, its input, output,
/// font variable and statuses.
std::string helpText(std::string_view word0);

/// "ppm <version>" and a line feed.
std::string versionLine();
