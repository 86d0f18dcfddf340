/*
 * Turns the words of the command line into one Command: what to do, the options, the logs, or the
 * text of a usage error. A single table holds the options, each with its names, help text and a
 * function that checks its value and stores it in the Command; the word parser and the help text
 * both read that table. Parsing goes word by word and stops at the first bad one. Rules that join
 * several options are judged after the last word, because options may come in any order, and the
 * run is chosen only once they hold.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/chart_options.h"
#include "app/counts_file.h"
#include "app/option_table.h"
#include "app/window_width.h"
#include "chart/canvas/image_format.h"
#include "chart/fonts/utf8.h"
#include "tally/log_input.h"

namespace {

/// A whole number of decimal digits only, or nothing when it is not one or does not fit.
std::optional<uint64_t> parseDigits(std::string_view digits) {
  // A uint64_t gives room to read a number far past the callers' limits, so that each of them can
  // judge its own range on the true value.
  uint64_t value = 0;
  // The digit test refuses signs, blanks and fractions before any conversion: "+5", " 5" and "1.5"
  // give nothing. Leading zeros pass, so "0128" is 128.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  // std::from_chars needs no terminating zero, which matters because the digits may be a slice of
  // a longer word, such as the "1200" of "1200x400".
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // With digits alone left, this catches the number that is too large: 18446744073709551616, one
  // more than a uint64_t holds, gives an error code here and so nothing rather than a wrapped
  // value.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Splits the text at its first 'x' and reads each side as digits. "1200x400" gives 1200 and 400;
// in "1x2x3" the second side is "2x3", which the digit test refuses. A capital 'X' does not
// separate.
Result<std::pair<int, int>> parseSize(std::string_view text) {
  // Built before anything is parsed, so that a missing 'x', a side that is no number and a side
  // out of range all give the same message, with the limits taken from the constants the test
  // uses.
  const Error bad{"invalid size '" + std::string(text) + "' (WIDTHxHEIGHT in pixels, each from " +
                  std::to_string(kMinChartPixels) + " to " + std::to_string(kMaxChartPixels) + ")"};
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return bad;
  const std::optional<uint64_t> width = parseDigits(text.substr(0, x));
  const std::optional<uint64_t> height = parseDigits(text.substr(x + 1));
  // The limits are tested while the side is still 64 bits wide, and the casts to int below rely on
  // that. Cast first, 4294967424 (2^32 + 128) would wrap to 128 and pass as a valid size.
  const auto fits = [](std::optional<uint64_t> side) {
    return side && *side >= kMinChartPixels && *side <= kMaxChartPixels;
  };
  if (!fits(width) || !fits(height)) return bad;
  return std::pair{static_cast<int>(*width), static_cast<int>(*height)};
}

// Stores a text only if it is valid UTF-8 and leaves the field alone otherwise. An empty text is
// stored too: the field then holds "", which differs from the unset field that stands for the
// default. The option is passed without its dashes, as they are added in the message.
Status setText(std::optional<std::string>& field, const char* option, std::string_view value) {
  if (!isValidUtf8(value))
    return Error{"--" + std::string(option) + ": the text is not valid UTF-8"};
  field = std::string(value);
  return success();
}

/// "--progress" and "--spark": on a terminal, or with "=always" whatever standard error is.
Status setTerminalOutput(TerminalOutput& field, const char* option, std::string_view value) {
  // Both "--progress" and "--progress=" arrive here with an empty value, so the two mean the same.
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

// Every option of the command line, in the order of the help. To add an option: a field in
// RunOptions, an entry here, its use in the run, then `make docs`, which writes the options of
// the manual page, the README and the bash completion anew from this table (a test fails until
// they are as it makes them). The help is made from it when it is printed.
const OptionEntry kOptions[] = {
    {"output", 'o', "FILE",
     "write the chart to FILE, in any directory, instead of\n"
     "ppm.png in the working directory; FILE must end in .png,\n"
     ".svg or .pdf, which chooses the format (-o rate.svg)",
     "Write the chart to *FILE*, in any directory, instead of `ppm.png` in the working "
     "directory.\n"
     "Its name must end in `.png`, `.svg` or `.pdf` (in any case), which chooses the chart's "
     "format: a PNG image, an SVG document or a PDF document (see THE CHART); it is created "
     "or truncated as `ppm.png` is, and the failures of the chart file name it.\n"
     "For example `-o charts/rate.png` or `-o rate.svg`.",
     ValueCompletion::files, "png svg pdf",
     [](Command& c, std::string_view v) -> Status {
       // Judged now, before any file is opened or read: a name of another format may be the
       // log itself (-o app.log), and finding it out after the whole log truncated that file.
       if (v.empty()) return Error{"--output: the file name is empty"};
       // The format found here serves as a test and is not kept: just the name goes into the
       // options. A repeated --output replaces the earlier name.
       if (!imageFormatOfName(v)) {
         return Error{"--output '" + std::string(v) + "': the chart's file name must end in " +
                      imageFormatSuffixes()};
       }
       c.options.output = std::string(v);
       return success();
     }},
    {"window", 'w', "WIDTH",
     "count the records per window of WIDTH, a whole number\n"
     "and a unit: ns, us, ms, s, min, h or d (default 1min;\n"
     "-w 10s)",
     "Count the records per window of *WIDTH*: a positive whole number and a unit, `ns`, `us`, "
     "`ms`, `s`, `min`, `h` or `d`, at most 9223372036854775807~ns (106751~d).\n"
     "A record's window is the offset plus its tick divided by the width, truncated toward "
     "zero; a restart moves the offset as for one minute.\n"
     "The default is `1min`; for example `-w 10s`.",
     ValueCompletion::windowWidth, "1s 10s 1min 5min 1h 1d",
     [](Command& c, std::string_view v) -> Status {
       // The unit is folded into the result: the options hold the width as one count of ticks, so
       // nothing after this needs to know which unit was typed.
       Result<int64_t> width = parseWindowWidth(v);
       if (!width) return width.error();
       c.options.ticksPerWindow = *width;
       return success();
     }},
    {"size", '\0', "WxH",
     "draw the chart W by H pixels, each from 128 to 4096;\n"
     "the texts keep their size, the data area grows\n"
     "(default 384x384; --size 1200x400)",
     "Draw the chart *W* by *H* pixels, each from 128 to 4096.\n"
     "The texts keep their sizes and the layout its rules: the data area takes the rest.\n"
     "The default is `384x384`; for example `--size 1200x400`.",
     ValueCompletion::words, "384x384 1200x400 1920x1080 4096x4096",
     [](Command& c, std::string_view v) -> Status {
       // Width and height are stored together after both have passed, so a bad height never leaves
       // a new width beside an old height.
       Result<std::pair<int, int>> size = parseSize(v);
       if (!size) return size.error();
       c.options.width = size->first;
       c.options.height = size->second;
       return success();
     }},
    {"title", '\0', "TEXT",
     "the chart's title (default \"Vandrel PPM vs. Time\";\n"
     "--title 'Requests of app1')",
     "The chart's title, any UTF-8 text (empty: none), instead of `Vandrel PPM vs. Time`; for "
     "example `--title 'Requests of app1'`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view v) { return setText(c.options.title, "title", v); }},
    {"xlabel", '\0', "TEXT",
     "the X axis label (default \"1 min intervals\", with\n"
     "--window \"<width> intervals\"; --xlabel 'minutes')",
     "The X axis label, instead of `1 min intervals`, or *width*` intervals` with another "
     "window width (`10 s intervals`, the width in the largest unit that divides it); for "
     "example `--xlabel minutes`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view v) { return setText(c.options.xLabel, "xlabel", v); }},
    {"ylabel", '\0', "TEXT",
     "the Y axis label (default \"PPM\", with --window\n"
     "\"records per <width>\"; --ylabel 'requests')",
     "The Y axis label, instead of `PPM`, or `records per `*width* with another window width; "
     "for example `--ylabel requests`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view v) { return setText(c.options.yLabel, "ylabel", v); }},
    {"name", '\0', "TEXT",
     "the series' name in the legend, none when empty; with\n"
     "several logs once per log, in order (default \"UAT\",\n"
     "with several logs each one's file name; --name app1)",
     "The series' name in the legend, instead of `UAT`; empty, the series has no legend row.\n"
     "With several logs it is given once per log, in the order of the logs, or not at all: "
     "then each series is named by its log's file name, the last element of its path "
     "(`standard input` for `-`).\n"
     "For example `--name app1`, or `ppm --name before --name after old.log new.log`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view v) -> Status {
       // A local optional receives the text because setText writes to an optional, while the names
       // are kept in a list. Unlike the other options, a repeated --name adds to what is there
       // instead of replacing it.
       std::optional<std::string> name;
       if (Status set = setText(name, "name", v); !set) return set;
       // An empty name is appended like any other. It has to hold its place, since names and logs
       // are matched by position and by number: in "--name '' --name b" the second log is still b.
       c.options.names.push_back(std::move(*name));
       return success();
     }},
    {"quiet", 'q', nullptr,
     "print no progress lines; the bad-tick reports and the\n"
     "listing stay (ppm -q app.log)",
     "Print no progress lines; the bad-tick reports and the listing are printed as without "
     "it.\n"
     "For example `ppm -q app.log`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view) -> Status {
       c.options.quiet = true;
       return success();
     }},
    {"zeros", '\0', nullptr,
     "list and draw every window between the first and the\n"
     "last that has no records, with count 0; at most\n"
     "10000000 of them (ppm --zeros app.log)",
     "List and draw every window between the first and the last that has no records, with "
     "count 0, so that an outage shows as a drop to zero.\n"
     "More than 10000000 such windows is a failure (status 2), found after the log is read "
     "and before anything is listed.\n"
     "For example `ppm --zeros -w 10s app.log`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view) -> Status {
       c.options.zeros = true;
       return success();
     }},
    {"no-markers", '\0', nullptr,
     "draw the line alone, without a ring on every point\n"
     "(ppm --no-markers app.log)",
     "Draw the line alone: no ring on the points, none in the legend.\n"
     "For example `ppm --no-markers -w 1s app.log`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view) -> Status {
       c.options.markers = false;
       return success();
     }},
    {"progress", '\0', "[=always]",
     "while the log is read, a line on standard error (when\n"
     "it is a terminal; =always: whatever it is), redrawn in\n"
     "place: the bytes read of the file's size, a bar, the\n"
     "rate and the time left (ppm --progress big.log)",
     "While the log is read, one line on standard error, redrawn in place ten times a second "
     "whether the log comes or stalls: the bytes read of the file's size (for a compressed "
     "log, the compressed bytes), a bar, the rate in MB/s of the last three seconds and the "
     "average beside it, and the time left at the recent rate; for a pipe, or a file whose "
     "size is not known, the bytes read and the rates alone.\n"
     "It leaves the last three columns free (the terminal's echo of `^C` cannot wrap); under "
     "40 columns it is the percentage alone, under 12 nothing; the width is read again after "
     "each `SIGWINCH`. With `TERM` unset or `dumb` it is drawn and erased with carriage "
     "returns and spaces alone.\n"
     "The line is erased before anything else is written to standard error, before a line to "
     "standard output when that is the terminal too, when the reading ends, and when SIGINT, "
     "SIGTERM, SIGQUIT, SIGHUP or the broken-pipe end stops the tool.\n"
     "It is drawn only when standard error is a terminal, or whatever it is with `=always`.\n"
     "For example `ppm --progress big.log`.",
     ValueCompletion::words, "always",
     [](Command& c, std::string_view v) {
       // The option's name is handed on for the message alone; which values are allowed and what
       // they mean is shared with --spark.
       return setTerminalOutput(c.options.progress, "progress", v);
     }},
    {"spark", '\0', "[=always]",
     "after the listing, the counts as a line of block\n"
     "characters as wide as the terminal, on standard error\n"
     "(when it is a terminal; =always: whatever it is)\n"
     "(ppm -q --spark app.log)",
     "After the listing, the counts on standard error as one line of the block characters "
     "U+2581 to U+2588, from the lower one eighth block to the full block (a blank and the "
     "ASCII ramp `.:-=+*#%@` when the locale of `LC_ALL`, `LC_CTYPE` or `LANG` is not UTF-8), "
     "scaled from the smallest count to the largest and as wide as `COLUMNS` says when it is "
     "set to a width, else as the terminal (80 columns when it tells no width); with more windows "
     "than columns each column shows the largest "
     "count of the windows it covers.\n"
     "A line under it gives the first and the last window and the largest count.\n"
     "With `--zeros` the windows without records are the lowest block.\n"
     "It is drawn only when standard error is a terminal, or whatever it is with `=always`.\n"
     "For example `ppm -q --spark app.log`.",
     ValueCompletion::words, "always",
     [](Command& c, std::string_view v) { return setTerminalOutput(c.options.spark, "spark", v); }},
    {"ymin", '\0', "N",
     "start the Y axis at N, a number (--ymin 0 draws from\n"
     "zero); the other end follows the data (--ymin 0)",
     "Start the Y axis at *N*, a decimal number below 2^53 in magnitude, instead of the "
     "smallest count: `--ymin 0` draws the rate from zero.\n"
     "The other end follows the data as without it; points beyond the axis are clipped at the "
     "data area's edge.\n"
     "`--ymin` not below `--ymax` is a usage error.\n"
     "For example `ppm --ymin 0 app.log`.",
     ValueCompletion::words, "0",
     [](Command& c, std::string_view v) -> Status {
       // One end is judged by itself here. Whether it lies below the other end, or is above 0 as
       // --log-y needs, waits for checkYAxisEnds, because --ymax or --log-y may still follow.
       Result<double> end = parseAxisEnd("--ymin", v);
       if (!end) return end.error();
       c.options.yMinimum = *end;
       return success();
     }},
    {"ymax", '\0', "N",
     "end the Y axis at N, a number; the other end follows\n"
     "the data (--ymax 1000)",
     "End the Y axis at *N*, a decimal number below 2^53 in magnitude, instead of the largest "
     "count; the other end follows the data, and points beyond are clipped.\n"
     "For example `ppm --ymin 0 --ymax 1000 app.log`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view v) -> Status {
       Result<double> end = parseAxisEnd("--ymax", v);
       if (!end) return end.error();
       c.options.yMaximum = *end;
       return success();
     }},
    {"log-y", '\0', nullptr,
     "a logarithmic Y axis, ticks at 1, 2 and 5 times the\n"
     "powers of ten (ppm --log-y app.log)",
     "Draw the Y axis logarithmic, from the smallest count above 0 to the largest, with major "
     "ticks at 1, 2 and 5 times the powers of ten (at the powers alone where those would be too "
     "many), labelled as plain integers below 10^9 (`1`, `10`, `100`, `1000`).\n"
     "A window of count 0 (with `--zeros`) has no place on it: the line breaks there.\n"
     "`--ymin` and `--ymax` must then be above 0.\n"
     "For example `ppm --log-y --zeros app.log`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view) -> Status {
       c.options.logY = true;
       return success();
     }},
    {"legend", '\0', "POS",
     "where the legend stands: inside (the lower right\n"
     "corner), outside (right of the data area) or none\n"
     "(--legend outside)",
     "Where the legend stands: `inside`, in the lower right corner of the data area, over the "
     "data (the default); `outside`, right of the data area, which narrows to make room for it; "
     "or `none`.\n"
     "With `outside` and `none` the data area keeps clear of the chart's right edge, so that "
     "the last point's ring is drawn whole.\n"
     "For example `ppm --legend outside app.log`.",
     ValueCompletion::words, "inside outside none",
     [](Command& c, std::string_view v) -> Status {
       Result<LegendPlacement> placement = parseLegendPlacement(v);
       if (!placement) return placement.error();
       c.options.legend = *placement;
       return success();
     }},
    {"restarts", '\0', nullptr,
     "a dashed grey line at each window where the\n"
     "recording restarted (ppm --restarts app.log)",
     "Draw a thin dashed grey vertical line, under the series, at each window where a restart "
     "of the recording moved the window offset (the window that then holds two minutes), and "
     "a legend row `restart`.\n"
     "For example `ppm --ymin 0 --restarts --legend outside app.log`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view) -> Status {
       c.options.restarts = true;
       return success();
     }},
    {"envelope", '\0', nullptr,
     "where more windows than pixel columns fall into the\n"
     "data area, each column's smallest to largest count\n"
     "as a band and a line through their means\n"
     "(ppm --envelope -w 1s big.log)",
     "Where more windows than pixel columns fall into the data area, draw each column's "
     "windows as a band, lighter, from their smallest to their largest count, and the line "
     "through each column's mean; no rings.\n"
     "Every column is exact: the smallest and largest count of the windows whose X falls in "
     "it.\n"
     "With fewer windows the chart is drawn as without it.\n"
     "For example `ppm --envelope -w 1s big.log`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view) -> Status {
       c.options.envelope = true;
       return success();
     }},
    {"start", '\0', "TIME",
     "show the X axis as times, TIME being that of tick 0:\n"
     "2026-03-01T09:00:00Z, 2026-03-01T09:00:00+01:00,\n"
     "2026-03-01 09:00 (in the labels' zone), @SECONDS of\n"
     "Unix time, or epoch when the ticks count nanoseconds\n"
     "since 1970 (--start 2026-03-01T09:00:00Z)",
     "Show the X axis as times: *TIME* is the wall-clock time of tick~0, and a window's time "
     "is *TIME* plus the window times its width.\n"
     "*TIME* is an ISO~8601 / RFC~3339 date and time with its offset (`2026-03-01T09:00:00Z`, "
     "`2026-03-01T09:00:00.5+01:00`; `T`, `t` or a blank between date and time, the seconds "
     "and their decimals optional), or without it in the zone of the labels "
     "(`2026-03-01 09:00`; a date alone is its midnight), `@`*SECONDS* of Unix time "
     "(`@1767225600`, as `date -d @1767225600` reads it), or `epoch` when the ticks already "
     "count nanoseconds since 1970-01-01T00:00:00Z.\n"
     "A local *TIME* that a clock change skips or repeats is a usage error, the second saying "
     "which offsets tell its two apart.\n"
     "A window whose time falls outside the years 1 to 9999 stops the run (status~2).\n"
     "For example `ppm --start 2026-03-01T09:00:00Z --utc -w 5min app.log`.",
     ValueCompletion::words, "epoch",
     [](Command& c, std::string_view v) -> Status {
       // The time is parsed but not yet turned into an instant: a TIME without an offset depends
       // on the zone, and --utc may come later on the line. checkTimeOptions does that step after
       // the last word.
       Result<StartTime> start = parseStartTime(v);
       if (!start) return start.error();
       c.options.start = std::move(*start);
       return success();
     }},
    {"utc", '\0', nullptr,
     "with --start, the times in UTC rather than in the\n"
     "local zone of TZ (ppm --start epoch --utc app.log)",
     "With `--start`, show the times (and read a *TIME* without offset) in UTC rather than in "
     "the local zone that `TZ` names, from the C library's zone database.\n"
     "For example `ppm --start epoch --utc app.log`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view) -> Status {
       c.options.utc = true;
       return success();
     }},
    {"elapsed", '\0', nullptr,
     "show the X axis as the time since tick 0: 0:00, 0:30,\n"
     "2d 06:00 (ppm --elapsed app.log)",
     "Show the X axis as the time since tick~0, as hours and minutes (`0:00`, `0:30`, "
     "`1:00`), with seconds where the step is under a minute (`0:00:10`), with the days past "
     "a day (`2d 06:00`), and as days alone at steps of days (`2d`); before tick~0 with a "
     "minus sign.\n"
     "It excludes `--start`.\n"
     "For example `ppm --elapsed -w 10s app.log`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view) -> Status {
       c.options.elapsed = true;
       return success();
     }},
    {"time-format", '\0', "FORMAT",
     "with --start, the major X labels as the strftime\n"
     "FORMAT makes them (--time-format '%H:%M:%S')",
     "With `--start`, write the major X labels with the `strftime` *FORMAT* (in the labels' "
     "zone, `%Z` its abbreviation) instead of the automatic choice; a step whose labels would "
     "repeat is passed over for a larger one.\n"
     "For example `--time-format '%H:%M:%S'`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view v) -> Status {
       // An empty text is refused here although setText would take it: for a title it means no
       // title, whereas the labels need a format to be made with.
       if (v.empty()) return Error{"--time-format: the format is empty"};
       return setText(c.options.timeFormat, "time-format", v);
     }},
    {"counts", '\0', "FILE",
     "write the counts of every log to FILE as data: .csv for\n"
     "CSV, .json for JSON, - for CSV on standard output\n"
     "(--counts counts.csv)",
     "Write the counts of every log to *FILE* as data, in the format its name ends in (in any "
     "case): `.csv`, a CSV table (RFC~4180, lines ended by CR~LF) with the header "
     "`log,window,start_ns,count` and one row per window of each log, in the order of the "
     "listing; `.json`, one JSON object "
     "`{\"window_ns\": `*width*`, \"logs\": [{\"name\": `*log*`, \"windows\": [[`*window*`, "
     "`*count*`], ...]}, ...]}`.\n"
     "*log* is the log's `--name`, or the log as given; *start_ns* is the window times its width "
     "in nanoseconds.\n"
     "With `--zeros` the windows without records are rows too.\n"
     "`-` writes the CSV table to standard output, in place of everything else it would hold "
     "(the progress lines, bad-tick reports, headers and listing), so that a reader of CSV can "
     "take it from a pipe.\n"
     "Another name is a usage error, found before anything is read.\n"
     "The file is written whole beside its place and renamed into place: a reader finds the "
     "old file or the new one, never a part.\n"
     "For example `ppm --counts week.csv mon.log tue.log`.",
     ValueCompletion::files, "csv json",
     [](Command& c, std::string_view v) -> Status {
       if (v.empty()) return Error{"--counts: the file name is empty"};
       // As with --output, the format is looked up to judge the name while the command line is
       // still being read, and the options keep only the name.
       if (!countsFormatOfName(v)) {
         return Error{"--counts '" + std::string(v) + "': the counts file's name must end in " +
                      countsFormatSuffixes() + ", or be - for standard output"};
       }
       c.options.counts = std::string(v);
       return success();
     }},
    {"threads", '\0', "N",
     "work with at most N threads at once, from 1 to 1024\n"
     "(default: one per processor the process may run on);\n"
     "the output is the same with any N (--threads 4)",
     "Work with at most *N* threads at once, from 1 to 1024 (by default one per processor that "
     "the process may run on, and under a limit on its address space, as `ulimit -v` sets, "
     "one for every 512 MiB of it).\n"
     "A plain log file of 4 MiB or more is split at line feeds into chunks, four per thread, "
     "each counted on its own and then put together in order (a log with a new window every "
     "few lines is counted as one stream).\n"
     "A compressed log of several independent parts is decoded on the threads: the blocks of "
     "an xz stream (as `xz -T` writes them; liblzma's own threads, within the same memory "
     "limit), and the zstd frames, bzip2 streams and gzip blocks of a file (as `pzstd`, "
     "`pbzip2` and `bgzip` write them), found ahead and each decoded and counted on a thread "
     "as a chunk is; from the first whose lines to print pass 256 KiB, or that meets a longer "
     "line, the file is decoded as one stream.\n"
     "Pipes and terminals are read as one stream, and with 1 every log is.\n"
     "With several logs, those after the first are counted ahead on the threads but one while "
     "the first is counted and listed (see Several logs); with 1, one after the other.\n"
     "The output is byte for byte the same with any number.\n"
     "For example `ppm --threads 4 big.log`.",
     ValueCompletion::threadCounts, "1 2 4 8",
     [](Command& c, std::string_view v) -> Status {
       // parseDigits returns nothing for a sign, a fraction or an overflowing number, and the
       // range test then refuses 0 and anything over the limit, so the cast to unsigned below
       // cannot lose bits.
       const std::optional<uint64_t> threads = parseDigits(v);
       if (!threads || *threads < 1 || *threads > kMaxThreads)
         return Error{"invalid thread count '" + std::string(v) + "' (a whole number from 1 to " +
                      std::to_string(kMaxThreads) + ")"};
       c.options.threads = static_cast<unsigned>(*threads);
       return success();
     }},
    {"help", 'h', nullptr, "print this help and exit (ppm --help)",
     "Print the usage line, a short summary and the options, and exit with status 0.\n"
     "For example `ppm --help`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view) -> Status {
       // Setting the kind is what ends the parsing: applyShortOptions and parseCommandLine look at
       // it after each option and read no further, so a mistake later on the line is not reported.
       // One before it still is.
       c.kind = CommandKind::help;
       return success();
     }},
    {"version", '\0', nullptr, "print the version and exit (ppm --version)",
     "Print `ppm " PPM_VERSION "` and exit with status 0.\n"
     "For example `ppm --version`.",
     ValueCompletion::none, nullptr,
     [](Command& c, std::string_view) -> Status {
       c.kind = CommandKind::version;
       return success();
     }},
};

/// The long options' names joined as a message lists them: "--a, --b or --c".
std::string listOfNames(const std::vector<const OptionEntry*>& entries) {
  // The separator is put before each name, chosen by position: nothing before the first, " or "
  // before the last, ", " otherwise. Two names give "--a or --b", three "--a, --b or --c".
  std::string list;
  for (size_t i = 0; i < entries.size(); ++i) {
    list += i == 0 ? "" : i + 1 == entries.size() ? " or " : ", ";
    list.append("--").append(entries[i]->longName);
  }
  return list;
}

/// The option that a long name as typed names: its own, or the start of one alone.
Result<const OptionEntry*> findLongOption(std::string_view typed) {
  // Collects the entries that begin with the typed text, for use when no name matches exactly.
  // "--out" finds output alone; "--y" finds ylabel, ymin and ymax and is refused as ambiguous. A
  // new option can therefore make an abbreviation ambiguous that used to work.
  std::vector<const OptionEntry*> starting;
  for (const OptionEntry& entry : kOptions) {
    // An exact name wins at once, whatever was collected before it, so an option stays reachable
    // even if another one's name begins with its own. The pointer returned leads into the static
    // table and stays valid for the whole run.
    if (entry.longName == typed) return &entry;
    if (std::string_view(entry.longName).starts_with(typed)) starting.push_back(&entry);
  }
  const std::string shown = "--" + std::string(typed);
  // An empty name, as in "--=x", does not end up here: every name starts with the empty text, so
  // it is reported as ambiguous with the whole list.
  if (starting.empty()) return Error{"unknown option '" + shown + "'"};
  if (starting.size() > 1)
    return Error{"ambiguous option '" + shown + "' (" + listOfNames(starting) + ")"};
  return starting.front();
}

// Short names have no abbreviations, so the first entry with the letter is the answer, and a
// letter must not be used twice in the table: the later entry would never be found. Returns null
// for an unknown letter.
const OptionEntry* findShortOption(char name) {
  for (const OptionEntry& entry : kOptions) {
    // '\0' in the table means the option has no letter; without the first test a search for that
    // character would match such an entry.
    if (entry.shortName != '\0' && entry.shortName == name) return &entry;
  }
  return nullptr;
}

/// The words of the command line from the one after word 0, each taken once.
struct Words {
  // One cursor is shared by reference between the main loop and the functions that apply options.
  // An option that takes its value from the next word moves the cursor past it, so the loop does
  // not see that word again as a log or an option.
  int argc;
  char** argv;
  int next = 1;

  bool done() const { return next >= argc; }
  // Makes no bounds check: call it only while done() is false. The view points into argv rather
  // than to a copy, so what must outlast argv has to be copied into the Command.
  std::string_view take() { return argv[next++]; }
};

/// Applies "--name", "--name=value" or "--name value" (the value from the next word, for an
/// option that needs one).
Status applyLongOption(Command& command, std::string_view word, Words& words) {
  // The first '=' separates name and value, so "--title=a=b" gives the value "a=b".
  const size_t equals = word.find('=');
  // Skips the two dashes. Without an '=', the length is computed from npos and is still huge, and
  // substr clips it to the end of the word; with one, as in "--size=1200x400", it is 6 - 2 = 4
  // characters, "size".
  Result<const OptionEntry*> found = findLongOption(word.substr(2, equals - 2));
  if (!found) return found.error();
  const OptionEntry& entry = **found;
  // The messages show the full name from the table even when an abbreviation was typed: "--out"
  // without a value is reported as '--output'.
  const std::string shown = "'--" + std::string(entry.longName) + "'";
  if (equals != std::string_view::npos) {
    // Any '=' counts as giving a value, even with nothing after it, so "--quiet=" is refused too.
    if (!takesValue(entry)) return Error{"option " + shown + " takes no value"};
    return entry.apply(command, word.substr(equals + 1));
  }
  // An option whose value is optional never looks at the next word; its value can come only after
  // '='. In "ppm --progress big.log" the word big.log therefore stays a log.
  if (!takesValue(entry) || takesOptionalValue(entry)) return entry.apply(command, "");
  if (words.done()) return Error{"option " + shown + " needs a value"};
  // The next word is taken as it stands, even if it begins with a dash. That lets "--ymin -5" and
  // "--counts -" work, and it also means that "--title --quiet" sets the title to "--quiet".
  return entry.apply(command, words.take());
}

/// Applies the short options of "-abc", in order; the first that takes a value takes the rest
/// of the word, or the next word when nothing of it is left.
Status applyShortOptions(Command& command, std::string_view word, Words& words) {
  // Starts after the dash. In "-qw10s" the letter q is applied and the loop goes on, then w takes
  // "10s" and ends the word; "-qw 10s" takes the same value from the next word.
  for (size_t at = 1; at < word.size(); ++at) {
    const OptionEntry* entry = findShortOption(word[at]);
    if (entry == nullptr) return Error{"unknown option '-" + std::string(1, word[at]) + "'"};
    const std::string_view rest = word.substr(at + 1);
    if (!takesValue(*entry)) {
      if (Status applied = entry->apply(command, ""); !applied) return applied;
      // Help or version ends the word as it ends the line: the letters after the h of "-hz" are
      // not looked at, so an unknown one is no error.
      if (command.kind == CommandKind::help || command.kind == CommandKind::version) break;
      continue;
    }
    // The rest is passed on whole, and an '=' in it is not a separator as it is for long options:
    // "-o=rate.svg" names the file "=rate.svg".
    if (!rest.empty() || takesOptionalValue(*entry)) return entry->apply(command, rest);
    if (words.done())
      return Error{"option '-" + std::string(1, entry->shortName) + "' needs a value"};
    // As for long options, the next word is the value whatever it begins with.
    return entry->apply(command, words.take());
  }
  return success();
}

/// The time options that need one another, or exclude one another; --start's TIME made an
/// instant in the labels' zone.
Status checkTimeOptions(RunOptions& options) {
  // Runs after the last word, so "--utc --start epoch" and "--start epoch --utc" are judged alike.
  // This conflict is tested first and the two tests below need --start to be absent, so the order
  // decides only which message is given.
  if (options.start && options.elapsed) return Error{"--start and --elapsed exclude each other"};
  if (options.utc && !options.start) return Error{"--utc needs --start"};
  if (options.timeFormat && !options.start) return Error{"--time-format needs --start"};
  // Without --start there is nothing to resolve, and the origin keeps the state it has in a fresh
  // RunOptions.
  if (!options.start) return success();
  // Here the zone is known for certain: UTC with --utc, local otherwise. The resolving can still
  // fail, and its error becomes a usage error like the others.
  Result<TimePoint> origin =
      resolveStartTime(*options.start, options.utc ? TimeZone::utc : TimeZone::local);
  if (!origin) return origin.error();
  options.origin = *origin;
  return success();
}

/// Standard input can be read once; the legend names, when given, are one per log.
Status checkLogsAndNames(const std::vector<std::string>& logs,
                         const std::vector<std::string>& names) {
  // The words are compared as text, so "- -" is refused, while "./-" is the name of a file and
  // does not count.
  if (std::count(logs.begin(), logs.end(), "-") > 1)
    return Error{"standard input ('-') is named more than once"};
  // No name at all is allowed with any number of logs. Otherwise the numbers must agree, as
  // position alone ties a name to its log: one --name with two logs gives "--name is given 1 time
  // for 2 logs".
  if (!names.empty() && names.size() != logs.size()) {
    const auto times = [](size_t n, const char* what) {
      return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    return Error{"--name is given " + times(names.size(), "time") + " for " +
                 times(logs.size(), "log") + " (once per log, in order, or not at all)"};
  }
  return success();
}

}  // namespace

// The span views the static table itself, so it can be kept for the whole run and shows the
// entries in the order of the help.
std::span<const OptionEntry> optionTable() { return kOptions; }

// Never fails as a call: the outcome is in the kind of the Command returned. Besides help,
// version, a usage error and a run, there is the case of no log, where the kind is left as a new
// Command has it.
Command parseCommandLine(int argc, char** argv) {
  Command command;
  command.word0 = argc > 0 ? argv[0] : "ppm";
  // A program may be started without even its own name in argv. Word 0 then falls back to "ppm",
  // and there are no words to read.
  if (argc < 1) return command;

  Words words{argc, argv};
  while (!words.done()) {
    const std::string_view word = words.take();
    if (word == "--") {
      // After "--" every word names a file.
      while (!words.done()) command.logs.emplace_back(words.take());
      break;
    }
    // A lone "-" is too short to be an option and goes to the logs, where it means standard input.
    // An empty word does too. Because logs are simply collected, options may stand before, between
    // or after them.
    if (word.size() < 2 || word[0] != '-') {
      command.logs.emplace_back(word);
      continue;
    }
    // The bare "--" was dealt with above, so a word with two dashes has at least one more
    // character here. Both functions may take further words through the shared cursor.
    Status applied = word.starts_with("--") ? applyLongOption(command, word, words)
                                            : applyShortOptions(command, word, words);
    // The first mistake ends the parsing. The Command still holds the options and logs read up to
    // it, but its kind tells the caller to use the error text.
    if (!applied) {
      command.kind = CommandKind::usageError;
      command.error = applied.error().text;
      return command;
    }
    // Returns ahead of the joint checks below, so "ppm --utc --help" prints the help although
    // --utc without --start would be an error in a run.
    if (command.kind == CommandKind::help || command.kind == CommandKind::version) return command;
  }
  // The joint checks come before the test for missing logs: "ppm --utc" alone is reported as a
  // usage error, not as a command without a log.
  if (Status checked = checkTimeOptions(command.options); !checked) {
    command.kind = CommandKind::usageError;
    command.error = checked.error().text;
    return command;
  }
  if (Status ends =
          checkYAxisEnds(command.options.yMinimum, command.options.yMaximum, command.options.logY);
      !ends) {
    command.kind = CommandKind::usageError;
    command.error = ends.error().text;
    return command;
  }
  // Also keeps the name check from running without logs, where it would complain about "--name"
  // given for 0 logs when the log itself is what is missing.
  if (command.logs.empty()) return command;
  if (Status fits = checkLogsAndNames(command.logs, command.options.names); !fits) {
    command.kind = CommandKind::usageError;
    command.error = fits.error().text;
    return command;
  }
  // Reached only when each word was accepted, the joint checks passed and there is at least one
  // log, so a caller that sees this kind needs none of these tests again.
  command.kind = CommandKind::run;
  return command;
}

// Uses word 0 as the program was called, so a path typed by the user appears in the line; the
// error text below always says "ppm".
std::string usageLine(std::string_view word0) { return std::string(word0) + " <replay log>\n"; }

std::string usageErrorText(std::string_view error) {
  return "ppm: error: " + std::string(error) + "\nTry 'ppm --help'.\n";
}

namespace {

/// "  -o, --output FILE   " or "      --size WxH      ", then the description, its further
/// lines indented to the same column.
std::string optionHelp(const OptionEntry& entry) {
  // The column where the descriptions start, counted from 0. The help texts in the table are
  // broken into lines by hand, so a larger value pushes their ends further right.
  constexpr size_t kDescriptionColumn = 24;
  // The six blanks stand for the two of the indent and the four characters of "-o, ", so that the
  // long names line up with or without a letter.
  std::string names = (entry.shortName != '\0' ? "  " : "      ") + optionSynopsis(entry);
  // At least two blanks must part the names from the description. "  -o, --output FILE" has 19
  // characters and is padded with 5; "      --time-format FORMAT" has 26, so its description
  // starts on a new line, indented by 24.
  if (names.size() + 2 > kDescriptionColumn)
    names.append("\n").append(kDescriptionColumn, ' ');
  else
    names.append(kDescriptionColumn - names.size(), ' ');
  std::string text = names;
  // Copies the text character by character to add the indent after each line feed. A help text in
  // the table must not end in a line feed, since the last one is added below and the indent would
  // leave a line of blanks.
  for (const char* c = entry.help; *c != '\0'; ++c) {
    text += *c;
    if (*c == '\n') text += std::string(kDescriptionColumn, ' ');
  }
  return text + "\n";
}

}  // namespace

// The options come from the table at each call, so a new entry appears without a change here. The
// text around them is fixed and repeats facts such as the default window and the chart's file
// name, which have to be changed along with the code.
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
         "Several logs (ppm a.log b.log) are counted each on its own and listed one after the\n"
         "other, each under a line \"==> LOG <==\"; the chart draws one series per log.\n"
         "\n"
         "Options, before or after the logs (\"--\" ends them):\n" +
         options +
         "\n"
         "Example: ppm -w 10s -o rate.png --size 1200x400 app.log.gz\n"
         "\n"
         "The chart's font, NimbusRomNo9L-Regu.ttf, is looked for first in the directories of\n"
         "PPM_FONT_PATH (separated by \":\").\n"
         "Exit status: 0 done; 1 a usage error (\"ppm: error: ...\" on standard error), no\n"
         "log given, or a log cannot be opened; 2 a failure, reported on standard error.\n";
}

// Joined at run time from the same PPM_VERSION macro that the long description of --version in the
// table uses, so the two agree.
std::string versionLine() { return std::string("ppm ") + PPM_VERSION + "\n"; }
