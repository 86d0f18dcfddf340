#include "app/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/abnormal_stop.h"
#include "app/command_line.h"
#include "app/progress_meter.h"
#include "app/spark_line.h"
#include "app/standard_streams.h"
#include "app/time_axis.h"
#include "chart/chart.h"
#include "chart/chart_drawing.h"
#include "chart/line_series.h"
#include "line_sink.h"
#include "series_point.h"
#include "system_error.h"
#include "tally/empty_windows.h"
#include "tally/log_counter.h"
#include "tally/log_input.h"
#include "tally/log_reader.h"
#include "tally/tally.h"

namespace {

/// The most windows without records that --zeros lists.
constexpr uint64_t kMostEmptyWindows = 10'000'000;

/// Counts the whole log (`countLog`). Memory that runs out meanwhile (a line that never ends, a
/// tally of more windows than fit) stops the run here, saying what it was doing.
int countLogOrStop(LogReader& reader, Tally& tally, const LineSink& out, const std::string& path) {
  try {
    return countLog(reader, tally, out);
  } catch (const std::bad_alloc&) {
    stopAbnormally(Error{"read " + path + ": out of memory"});
  }
}

/// Status 0, unless output to standard output was lost (a full disk, an I/O error; not a closed
/// pipe, which has its own rule): then the abnormal stop.
int endOfOutput() {
  if (int lost = standardOutputFailure(); lost != 0)
    stopAbnormally(Error{"write standard output: " + describeSystemError(lost)});
  return 0;
}

}  // namespace

int runTool(int argc, char** argv) {
  const LineSink out = writeStandardOutput;

  // Without a log to read: the usage line, and status 1, since the run did not do its work. A
  // bad option or value: the usage error, before any file is opened. The help and the version
  // are the run's whole output, so losing them is the failure it is for a run.
  const Command command = parseCommandLine(argc, argv);
  switch (command.kind) {
    case CommandKind::usage:
      out(usageLine(command.word0));
      return 1;
    case CommandKind::usageError:
      writeStandardError(usageErrorText(command.error));
      return 1;
    case CommandKind::help:
      out(helpText(command.word0));
      return endOfOutput();
    case CommandKind::version:
      out(versionLine());
      return endOfOutput();
    case CommandKind::run:
      break;
  }

  // A log that cannot be opened gets the open-failure line and status 1; "-" is standard
  // input. The log stays open until the process ends.
  const std::string& path = command.log;
  int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;  // before any allocation below can touch it
    std::string failure = "open " + path + ": " + describeSystemError(error);
    out("error opening '" + path + "': " + failure + "\n");
    return 1;
  }

  // A log that is standard output too (`ppm app.log >> app.log`) would read the run's own
  // reports back, without end: refused before anything is read or written.
  if (isStandardOutput(fd)) stopAbnormally(Error{"read " + path + ": input file is output file"});

  // The reader reads the log's text: decompressed when the log is compressed. The progress
  // line counts the bytes of the file (the compressed ones of a compressed log).
  std::unique_ptr<ProgressMeter> progress = startProgress(command.options.progress, fd);
  LogInput input =
      progress
          ? LogInput(fd, [meter = progress.get()](size_t count) { noteBytesRead(*meter, count); })
          : LogInput(fd);
  LogReader reader{ReadSource{}};
  attachLogInput(reader, input);
  const RunOptions& options = command.options;
  Tally tally;
  tally.ticksPerWindow = options.ticksPerWindow;
  tally.printsProgress = !options.quiet;

  // Every line of the log is classified and its records counted. A failed read (or damaged
  // compressed data) is not the end of the log: counting on with part of it would report
  // partial data as a success.
  // Reports and listing lines bound for /dev/null are not even formatted.
  const LineSink reports = standardOutputDiscarded() ? LineSink{} : out;
  int readError = countLogOrStop(reader, tally, reports, path);
  if (progress) endProgress(*progress);
  if (readError != 0)
    stopAbnormally(Error{"read " + path + ": " + describeReadFailure(input, readError)});

  // The empty windows that --zeros would list are bounded before anything is listed: a few
  // records far apart in time must not make a listing of billions of lines.
  if (options.zeros) {
    if (uint64_t empty = countEmptyWindows(tally); empty > kMostEmptyWindows) {
      writeStandardError(usageErrorText("--zeros would list " + std::to_string(empty) +
                                        " windows without records (at most " +
                                        std::to_string(kMostEmptyWindows) + ")"));
      return 1;
    }
  }

  // Times that the labels cannot show stop the run before anything is listed.
  const std::optional<TimeScale> timeScale = timeScaleOf(options);
  const std::optional<std::pair<int64_t, int64_t>> windows = windowSpan(tally.ppm);
  if (timeScale) {
    if (Status shown = checkWindowTimes(*timeScale, windows, options); !shown)
      stopAbnormally(shown.error());
  }

  // The chart, and with it its fonts, comes before the listing: a font failure stops the run
  // with nothing listed.
  Result<Chart> created = newChart();
  if (!created) stopAbnormally(created.error());
  Chart& chart = *created;

  chart.title = options.title.value_or("Vandrel PPM vs. Time");
  chart.xAxis.label = options.xLabel.value_or(defaultXLabel(options.ticksPerWindow));
  if (timeScale) {
    chart.xAxis.timeScale = timeScale;
    if (!options.xLabel) {
      chart.xAxis.label =
          timeAxisLabel(*timeScale, windows ? std::optional(windows->first) : std::nullopt);
    }
  }
  chart.yAxis.label = options.yLabel.value_or(defaultYLabel(options.ticksPerWindow));

  // The listing gives the series to chart: one point per window, its count.
  std::vector<SeriesPoint> pts =
      options.zeros ? listTallyWithEmptyWindows(tally, reports) : listTally(tally, reports);
  WindowName windowName;
  if (timeScale) windowName = [&](double window) { return windowTimeText(*timeScale, window); };
  showSparkLine(pts, options.spark, windowName);

  // The tally's points become a line, with a ring on every point unless asked otherwise, under
  // the legend name. The chart takes them over: the run has no further use for them.
  if (Status added = addLineSeries(chart, options.name.value_or("UAT"), std::move(pts),
                                   {.markers = options.markers});
      !added)
    stopAbnormally(added.error());

  // The chart, 4 by 4 inches unless sized otherwise (96 pixels to the inch, 72 points), into
  // the working directory unless named otherwise.
  const double width = options.width * 72.0 / 96;
  const double height = options.height * 72.0 / 96;
  if (Status saved = saveChart(chart, width, height, options.output, writeStandardError); !saved)
    stopAbnormally(saved.error());

  // Output that was lost makes the run a failure, though the chart is written.
  return endOfOutput();
}
