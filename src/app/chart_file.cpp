#include "app/chart_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/terminal.h"

namespace {

bool isSameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Whether a file open as `fd` loses something when two streams write it: a file, a pipe, a
/// socket or a terminal does; a device such as /dev/null does not.
bool keepsWhatIsWritten(const struct stat& file, int fd) {
  return !S_ISCHR(file.st_mode) || isTerminal(fd);
}

}  // namespace

Status checkChartFileIsSeparate(const std::string& name, int logFd) {
  struct stat chart {};
  if (::stat(name.c_str(), &chart) != 0) return success();  // not there yet: a new file

  struct stat log {};
  if (::fstat(logFd, &log) == 0 && isSameFile(chart, log) && keepsWhatIsWritten(log, logFd))
    return Error{name + ": chart file is the log"};
  struct stat output {};
  if (::fstat(STDOUT_FILENO, &output) == 0 && isSameFile(chart, output) &&
      keepsWhatIsWritten(output, STDOUT_FILENO))
    return Error{name + ": chart file is standard output"};
  return success();
}
