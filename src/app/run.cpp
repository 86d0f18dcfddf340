#include "app/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/abnormal_stop.h"
#include "app/chart_file.h"
#include "app/command_line.h"
#include "app/counting_ahead.h"
#include "app/counts_file.h"
#include "app/kept_output.h"
#include "app/listed_series.h"
#include "app/log_streams.h"
#include "app/progress_meter.h"
#include "app/spark_line.h"
#include "app/standard_streams.h"
#include "app/time_axis.h"
#include "app/window_width.h"
#include "chart/chart.h"
#include "chart/chart_drawing.h"
#include "chart/line_series.h"
#include "chart/restart_marks.h"
#include "line_sink.h"
#include "series_point.h"
#include "system_error.h"
#include "tally/empty_windows.h"
#include "tally/log_input.h"
#include "tally/log_reader.h"
#include "tally/parallel_count.h"
#include "tally/tally.h"
#include "tally/worker_pool.h"

namespace {

/// The most windows without records that --zeros lists.
constexpr uint64_t kMostEmptyWindows = 10'000'000;

/// One log of the run: the path as given ("-" is standard input), the open descriptor, the
/// name of its series in the legend, and the tally that counting it fills. The descriptor stays
/// open until the process ends. A log counted ahead of its turn keeps what it prints, and the
/// failure that ended its counting, until then.
struct LogRun {
  std::string path;
  int fd = -1;
  std::string legendName;
  Tally tally;
  std::unique_ptr<KeptOutput> kept;
  std::optional<Error> countFailure;
  /// Where a regular file's reading ahead began, to read it again from there when its lines
  /// could not be kept; -1 for another file.
  off_t start = -1;
};

/// Where counting a log sends what it meets: its printed lines, and the count of each read of
/// its file (for the progress line). The thread that writes standard output writes out what it
/// has gathered before each read, so that the lines come out while the log is read.
struct CountingOutput {
  LineSink reports;
  std::function<void(size_t)> noteFileRead;
  bool onOutputThread = true;
};

/// The last element of the log's path, trailing slashes aside, or "standard input" for "-".
std::string fileNameOf(const std::string& path) {
  if (path == "-") return "standard input";
  const size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path;  // "" or slashes alone
  const size_t slash = path.rfind('/', end);
  return path.substr(slash == std::string::npos ? 0 : slash + 1, end - slash);
}

/// The legend name of each log: the names given, one per log; else "UAT" for a single log, as
/// the chart has always named its series, and each one's file name for several.
std::string legendNameOf(const std::vector<std::string>& paths, size_t index,
                         const RunOptions& options) {
  if (!options.names.empty()) return options.names[index];
  if (paths.size() == 1) return "UAT";
  return fileNameOf(paths[index]);
}

/// `status`, once the gathered output is written, unless output to standard output was lost (a
/// full disk, an I/O error; not a closed pipe, which has its own rule): then the abnormal stop.
int endOfOutput(int status = 0) {
  flushStandardOutput();
  if (int lost = standardOutputFailure(); lost != 0)
    stopAbnormally(Error{"write standard output: " + describeSystemError(lost)});
  return status;
}

/// A command that reads no log. Without a log to read: the usage line, and status 1, since the
/// run did not do its work. A bad option or value: the usage error, before any file is opened.
/// The help, the version and the usage line are the run's whole output, so losing them is the
/// failure it is for a run.
int answerWithoutLog(const Command& command) {
  const LineSink out = writeStandardOutput;
  switch (command.kind) {
    case CommandKind::usage:
      out(usageLine(command.word0));
      return endOfOutput(1);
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
  return 0;
}

/// Opens every log before any is read. A log that cannot be opened gets the open-failure line,
/// and then there is nothing to run: nothing is returned. "-" is standard input.
std::optional<std::vector<LogRun>> openLogs(const std::vector<std::string>& paths,
                                            const RunOptions& options) {
  std::vector<LogRun> logs;
  bool allOpen = true;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      int error = errno;  // before any allocation below can touch it
      std::string line = "error opening '";
      line.append(path).append("': open ").append(path).append(": ");
      writeStandardOutput(line.append(describeSystemError(error)).append("\n"));
      allOpen = false;
      continue;
    }
    logs.push_back({path, fd, legendNameOf(paths, i, options), {}, nullptr, std::nullopt, -1});
  }
  if (!allOpen) return std::nullopt;

  // A log that is standard output too (`ppm app.log >> app.log`) would read the run's own
  // reports back, without end: refused before anything is read or written.
  for (const LogRun& log : logs) {
    if (isStandardOutput(log.fd))
      stopAbnormally(Error{"read " + log.path + ": input file is output file"});
  }
  return logs;
}

/// A chart file or counts file that is a log or standard output's file is refused before
/// anything is read: writing it would destroy the log, or mix the listing into the image or
/// lose it. False after the error.
bool chartFileIsApart(const std::vector<LogRun>& logs, const RunOptions& options) {
  for (const LogRun& log : logs) {
    Status apart = checkChartFileIsSeparate(options.output, log.fd);
    if (apart && options.counts && *options.counts != "-")
      apart = checkFileIsSeparate(*options.counts, log.fd, "counts file");
    if (!apart) {
      writeStandardError("ppm: error: " + apart.error().text + "\n");
      return false;
    }
  }
  return true;
}

/// The counts as data, when asked for, kept until the last log is listed.
std::unique_ptr<CountsWriter> startCounts(const RunOptions& options) {
  if (!options.counts) return nullptr;
  return std::make_unique<CountsWriter>(*countsFormatOfName(*options.counts),
                                        options.ticksPerWindow);
}

/// Counts the whole log into its tally, what it prints to `output`. The reader reads the log's
/// text: decompressed when the log is compressed; the progress line counts the bytes of the
/// file (the compressed ones of a compressed log). A failed read (or damaged compressed data) is
/// not the end of the log: counting on with part of it would report partial data as a success,
/// so it is the failure returned. So is memory that runs out meanwhile (a line that never ends,
/// a tally of more windows than fit). A large plain file is counted in chunks on the pool's
/// workers.
Status countLogRun(LogRun& log, const RunOptions& options, const CountingOutput& output,
                   WorkerPool& pool) {
  LogInput input = output.noteFileRead ? LogInput(log.fd, output.noteFileRead) : LogInput(log.fd);
  input.requireFormatOfName(log.path);
  input.decodeOnPool(pool);
  LogReader reader{ReadSource{}};
  attachLogInput(reader, input);
  if (output.onOutputThread) reader.beforeRead = flushStandardOutput;
  log.tally.ticksPerWindow = options.ticksPerWindow;
  log.tally.keepsRestarts = options.restarts;
  log.tally.printsProgress = !options.quiet;
  countMembersInChunks(input, log.tally, output.reports);
  CountEnd end;
  try {
    end = countLogInParallel(reader, log.tally, output.reports, pool);
  } catch (const std::bad_alloc&) {
    return Error{"read " + log.path + ": out of memory"};
  }
  if (end.failure) return Error{"read " + log.path + ": " + end.failure->text};
  if (end.readError != 0)
    return Error{"read " + log.path + ": " + describeReadFailure(input, end.readError)};
  return success();
}

/// What counts the bytes a log's reads give, for the progress line (from any thread): nothing
/// without one.
std::function<void(size_t)> progressNote(ProgressMeter* progress) {
  if (progress == nullptr) return {};
  return [progress](size_t count) { noteBytesRead(*progress, count); };
}

/// Counts a log ahead of its turn, on a lane of the pool: what it prints is kept (unless no one
/// reads it), the bytes it reads are added to what the progress line shows, and its failure
/// waits for its turn.
void countAhead(LogRun& log, const RunOptions& options, bool keeps, ProgressMeter* progress,
                WorkerPool& pool) {
  CountingOutput output{.reports = {}, .noteFileRead = {}, .onOutputThread = false};
  struct stat file {};
  if (::fstat(log.fd, &file) == 0 && S_ISREG(file.st_mode))
    log.start = ::lseek(log.fd, 0, SEEK_CUR);
  try {
    if (keeps) {
      log.kept = std::make_unique<KeptOutput>();
      output.reports = [kept = log.kept.get()](std::string_view text) { kept->keep(text); };
    }
    output.noteFileRead = progressNote(progress);
    if (Status counted = countLogRun(log, options, output, pool); !counted)
      log.countFailure = counted.error();
  } catch (const std::bad_alloc&) {
    log.countFailure = Error{"read " + log.path + ": out of memory"};
  }
}

/// Counts the log on this thread, the one that writes standard output: its lines are printed
/// as they come.
Status countHere(LogRun& log, const RunOptions& options, const LineSink& reports,
                 ProgressMeter* progress, WorkerPool& pool) {
  return countLogRun(
      log, options,
      {.reports = reports, .noteFileRead = progressNote(progress), .onOutputThread = true}, pool);
}

/// The log at `index`, counted: by this thread now, or, when a lane took it, by the lane, whose
/// kept lines are then printed. The lines that a failure cut short are printed before it.
/// Lines that could not be kept (no room for the file) are made again by reading a regular
/// file a second time; for another file that is the failure.
Status countOrAwait(std::vector<LogRun>& logs, size_t index, CountingAhead& ahead,
                    const RunOptions& options, const LineSink& reports, ProgressMeter* progress,
                    WorkerPool& pool) {
  LogRun& log = logs[index];
  if (ahead.take(index)) return countHere(log, options, reports, progress, pool);
  // The lines so far go out before the wait, as they do before a read of the log.
  flushStandardOutput();
  ahead.waitFor(index);
  if (log.kept && log.kept->failure() && log.start >= 0 &&
      ::lseek(log.fd, log.start, SEEK_SET) == log.start) {
    log.kept.reset();
    log.tally = Tally{};
    return countHere(log, options, reports, progress, pool);
  }
  if (log.kept) {
    Status replayed = log.kept->replay(reports);
    std::optional<Error> lost = !replayed ? replayed.error() : log.kept->failure();
    log.kept.reset();
    if (lost) return Error{"keep the lines of " + log.path + ": " + lost->text};
  }
  if (log.countFailure) return *log.countFailure;
  return success();
}

/// The empty windows that --zeros would list are bounded before anything is listed: a few
/// records far apart in time must not make a listing of billions of lines. Found only after
/// the log is read, so it is a failure of the run rather than a usage error.
Status checkEmptyWindowBound(const LogRun& log, const RunOptions& options) {
  if (!options.zeros) return success();
  uint64_t empty = countEmptyWindows(log.tally);
  if (empty <= kMostEmptyWindows) return success();
  return Error{"--zeros would list " + std::to_string(empty) +
               " windows without records (at most " + std::to_string(kMostEmptyWindows) + ")"};
}

/// The chart with its texts, and with it its fonts: a font failure stops the run.
Chart createChart(const RunOptions& options) {
  Result<Chart> created = newChart();
  if (!created) stopAbnormally(created.error());
  Chart& chart = *created;
  chart.title = options.title.value_or("Vandrel PPM vs. Time");
  chart.xAxis.label = options.xLabel.value_or(defaultXLabel(options.ticksPerWindow));
  chart.xAxis.timeScale = timeScaleOf(options);
  chart.yAxis.label = options.yLabel.value_or(defaultYLabel(options.ticksPerWindow));
  chart.yAxis.limits = {options.yMinimum, options.yMaximum, options.logY};
  chart.legend.placement = options.legend;
  return std::move(chart);
}

/// Lists the log's windows: the listing gives the log's series, one point per window, its
/// count, kept until every log is listed. Windows beyond what doubles hold exactly are counted
/// from the log's first window, and the X axis names them in full.
ListedSeries listLogRun(LogRun& log, const RunOptions& options, const LineSink& reports,
                        const Chart& chart, bool severalLogs, CountsWriter* counts) {
  ListedSeries series{log.legendName, {}, seriesOrigin(log.tally), {}};
  const int64_t xOrigin = series.origin.value_or(0);
  const WindowSpan windows = windowSpan(log.tally);
  ListedWindow listed;
  if (counts) {
    counts->beginLog(options.names.empty() ? log.path : log.legendName);
    listed = [counts](int64_t window, int64_t count) { counts->addWindow(window, count); };
  }
  series.pts = options.zeros ? listTallyWithEmptyWindows(log.tally, reports, xOrigin, listed)
                             : listTally(log.tally, reports, xOrigin, listed);
  WindowName windowName;
  if (const std::optional<TimeScale>& scale = chart.xAxis.timeScale)
    windowName = [&](int64_t window) { return windowTimeText(*scale, window); };
  showSparkLine(series.pts, options.spark, {windows.first, windows.last},
                severalLogs ? log.legendName : std::string(), windowName);
  series.restartWindows = takeRestartWindows(log.tally);
  return series;
}

/// The logs' series join the chart in the order of the logs, every one counted from the origin
/// of the first that needs one (windows beyond what doubles hold exactly, in any log), and the
/// marks of their restarts where asked for.
void addSeriesOfLogs(Chart& chart, std::vector<ListedSeries> listed, const RunOptions& options) {
  chart.xAxis.origin = chartOrigin(listed);
  const int64_t xOrigin = chart.xAxis.origin.value_or(0);
  std::vector<double> restarts;
  for (size_t i = 0; i < listed.size(); ++i) {
    ListedSeries& series = listed[i];
    countFrom(series, chart.xAxis.origin);
    for (const int64_t window : series.restartWindows)
      restarts.push_back(offsetFromOrigin(window, xOrigin));
    // The points become a line, with a marker on every point unless asked otherwise, under the
    // legend name. The chart takes them over: the run has no further use for them.
    if (Status added = addLineSeries(
            chart, series.name, std::move(series.pts),
            {.markers = options.markers, .look = seriesLook(i), .envelope = options.envelope});
        !added)
      stopAbnormally(added.error());
  }
  if (options.restarts) addRestartMarks(chart, std::move(restarts));
}

/// The smallest window of the chart's series, or nothing when it has none.
std::optional<int64_t> firstWindow(const Chart& chart) {
  const double minimum = chart.xAxis.minimum;
  if (!std::isfinite(minimum)) return std::nullopt;
  // The points' X counts from the origin, in whole windows that doubles hold exactly.
  return chart.xAxis.origin.value_or(0) + static_cast<int64_t>(minimum);
}

/// On a time axis, a window whose time its labels cannot show stops the run before the log is
/// listed.
void checkTimesOfLog(const LogRun& log, const RunOptions& options) {
  const std::optional<TimeScale> scale = timeScaleOf(options);
  if (!scale) return;
  if (log.tally.ppm.windows == 0) return;
  const WindowSpan windows = windowSpan(log.tally);
  if (Status shown = checkWindowTimes(*scale, {windows.first, windows.last}, options); !shown)
    stopAbnormally(shown.error());
}

/// The chart, 4 by 4 inches unless sized otherwise (96 pixels to the inch, 72 points), into
/// the working directory unless named otherwise.
void drawChartFile(Chart& chart, const RunOptions& options) {
  const double width = options.width * 72.0 / 96;
  const double height = options.height * 72.0 / 96;
  flushStandardOutput();  // the listing is out before the chart is made, or the run ends here
  if (Status saved = saveChart(chart, width, height, options.output, writeStandardError); !saved)
    stopAbnormally(saved.error());
}

/// Every log of the command, opened, with the descriptors they are read from; or, with its
/// message given, the status the run ends with (a log that cannot be opened, a chart file that
/// is a log or standard output's, one pipe named twice).
struct OpenedLogs {
  std::vector<LogRun> logs;
  std::vector<int> fds;
  int failure = 0;
};

OpenedLogs openAll(const Command& command) {
  OpenedLogs opened;
  const auto failed = [&opened](int status) {
    opened.failure = status;
    return std::move(opened);
  };
  std::optional<std::vector<LogRun>> logs = openLogs(command.logs, command.options);
  if (!logs) return failed(endOfOutput(1));
  opened.logs = std::move(*logs);
  if (!chartFileIsApart(opened.logs, command.options)) return failed(1);
  for (const LogRun& log : opened.logs) opened.fds.push_back(log.fd);
  if (Status once = checkStreamsReadOnce(command.logs, opened.fds); !once) {
    writeStandardError("ppm: error: " + once.error().text + "\n");
    return failed(1);
  }
  return opened;
}

}  // namespace

int runTool(int argc, char** argv) {
  const Command command = parseCommandLine(argc, argv);
  if (command.kind != CommandKind::run) return answerWithoutLog(command);
  const RunOptions& options = command.options;

  OpenedLogs opened = openAll(command);
  if (opened.failure != 0) return opened.failure;
  std::vector<LogRun>& logs = opened.logs;
  std::unique_ptr<ProgressMeter> progress = startProgress(options.progress, opened.fds);
  // One pool for every thread of the run, started only if work is given to it.
  WorkerPool pool(options.threads != 0 ? options.threads : defaultWorkers());

  // Count each, list each: with several logs, each log's lines are a block of their own, as a
  // run on that log alone prints them, under a header that names the log. The logs after the
  // first are counted ahead on lanes of the pool, one per processor left. Reports and listing
  // lines bound for /dev/null are not even formatted. The chart, and with it its fonts, comes
  // after the first log is counted and before anything is listed: a font failure stops the run
  // with nothing listed.
  // With the counts as CSV on standard output, the table is all it holds, for a reader of CSV.
  const bool countsOnStandardOutput = options.counts && *options.counts == "-";
  const LineSink reports =
      standardOutputDiscarded() || countsOnStandardOutput ? LineSink{} : writeStandardOutput;
  const size_t lanes = pool.workers() >= 2 ? std::min<size_t>(logs.size(), pool.workers()) - 1 : 0;
  CountingAhead ahead(logs.size(), lanes, pool, [&](size_t index) {
    countAhead(logs[index], options, static_cast<bool>(reports), progress.get(), pool);
  });
  const bool severalLogs = logs.size() > 1;
  const std::unique_ptr<CountsWriter> counts = startCounts(options);
  std::optional<Chart> chart;
  std::vector<ListedSeries> listed;
  for (size_t i = 0; i < logs.size(); ++i) {
    LogRun& log = logs[i];
    if (severalLogs && reports) reports((i == 0 ? "==> " : "\n==> ") + log.path + " <==\n");
    Status counted = countOrAwait(logs, i, ahead, options, reports, progress.get(), pool);
    if (progress && i + 1 == logs.size()) endProgress(*progress);
    if (!counted) stopAbnormally(counted.error());
    if (Status bounded = checkEmptyWindowBound(log, options); !bounded)
      stopAbnormally(bounded.error());
    checkTimesOfLog(log, options);
    if (!chart) chart = createChart(options);
    listed.push_back(listLogRun(log, options, reports, *chart, severalLogs, counts.get()));
  }
  addSeriesOfLogs(*chart, std::move(listed), options);
  if (counts) {
    if (Status written = counts->finish(*options.counts, writeStandardOutput); !written)
      stopAbnormally(written.error());
  }

  // Draw. A time axis names the date of the first window of all in its label.
  if (chart->xAxis.timeScale && !options.xLabel)
    chart->xAxis.label = timeAxisLabel(*chart->xAxis.timeScale, firstWindow(*chart));
  drawChartFile(*chart, options);

  // Output that was lost makes the run a failure, though the chart is written.
  return endOfOutput();
}
