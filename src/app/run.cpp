#include "app/run.h"

#include <fcntl.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "app/abnormal_stop.h"
#include "app/standard_streams.h"
#include "chart/chart.h"
#include "chart/chart_drawing.h"
#include "chart/line_series.h"
#include "line_sink.h"
#include "series_point.h"
#include "system_error.h"
#include "tally/line_classifier.h"
#include "tally/log_reader.h"
#include "tally/tally.h"

namespace {

/// The next line of the log; a line that outgrows the memory left stops the run here, saying
/// what it was doing.
LogLine readLogLineOrStop(LogReader& reader, const std::string& path) {
  try {
    return readLogLine(reader);
  } catch (const std::bad_alloc&) {
    stopAbnormally(Error{"read " + path + ": out of memory"});
  }
}

}  // namespace

int runTool(int argc, char** argv) {
  const LineSink out = writeStandardOutput;

  // Without a log to read: the usage line, and status 1, since the run did not do its work.
  if (argc < 2) {
    out(std::string(argc > 0 ? argv[0] : "ppm") + " <replay log>\n");
    return 1;
  }

  // A log that cannot be opened gets the open-failure line and status 1. The log stays open
  // until the process ends.
  const std::string path = argv[1];
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;  // before any allocation below can touch it
    std::string failure = "open " + path + ": " + describeSystemError(error);
    out("error opening '" + path + "': " + failure + "\n");
    return 1;
  }

  LogReader reader(fd);
  Tally tally;

  // Every line of the log is classified and its records counted. A failed read is not the end
  // of the log: counting on with part of it would report partial data as a success.
  for (;;) {
    LogLine line = readLogLineOrStop(reader, path);
    if (line.kind == LogLineKind::endOfInput) break;
    if (line.kind == LogLineKind::readFailure)
      stopAbnormally(Error{"read " + path + ": " + describeSystemError(line.error)});
    LineOutcome outcome = classifyLine(line.text, out);
    if (outcome.kind == LineKind::restart) rebase(tally);
    if (outcome.kind == LineKind::record) countRecord(tally, outcome.tick, out);
  }

  // The chart, and with it its fonts, comes before the listing: a font failure stops the run
  // with nothing listed.
  Result<Chart> created = newChart();
  if (!created) stopAbnormally(created.error());
  Chart& chart = *created;

  chart.title = "Vandrel PPM vs. Time";
  chart.xAxis.label = "1 min intervals";
  chart.yAxis.label = "PPM";

  // The listing gives the series to chart: one point per window, its count.
  const std::vector<SeriesPoint> pts = listTally(tally, out);

  // The tally's points become a line with point markers, under the legend name "UAT".
  if (Status added = addLineSeries(chart, "UAT", pts); !added) stopAbnormally(added.error());

  // The chart, 4 by 4 inches, into the working directory.
  if (Status saved = saveChart(chart, 288, 288, "ppm.png", writeStandardError); !saved)
    stopAbnormally(saved.error());

  return 0;
}
