#include "app/chart_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/file_identity.h"
#include "app/terminal.h"

namespace {

/// Whether a file open as `fd` loses something when two streams write it: a file, a pipe, a
/// socket or a terminal does; a device such as /dev/null does not.
bool keepsWhatIsWritten(const struct stat& file, int fd) {
  return !S_ISCHR(file.st_mode) || isTerminal(fd);
}

}  // namespace

Status checkChartFileIsSeparate(const std::string& name, int logFd) {
  return checkFileIsSeparate(name, logFd, "chart file");
}

Status checkFileIsSeparate(const std::string& name, int logFd, std::string_view kind) {
  struct stat written {};
  if (::stat(name.c_str(), &written) != 0) return success();  // not there yet: a new file

  struct stat log {};
  if (::fstat(logFd, &log) == 0 && isSameFile(written, log) && keepsWhatIsWritten(log, logFd))
    return Error{name + ": " + std::string(kind) + " is the log"};
  struct stat output {};
  if (::fstat(STDOUT_FILENO, &output) == 0 && isSameFile(written, output) &&
      keepsWhatIsWritten(output, STDOUT_FILENO))
    return Error{name + ": " + std::string(kind) + " is standard output"};
  return success();
}
