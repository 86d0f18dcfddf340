/*
 * Compares each open log that is neither a regular file nor a directory with the logs before it,
 * by device and inode, and fails at the first match.
 */
#include "app/log_streams.h"

#include <sys/stat.h>

#include <cstddef>

#include "app/file_identity.h"

Status checkStreamsReadOnce(const std::vector<std::string>& names, const std::vector<int>& fds) {
  // `names` must be at least as long as `fds`, since one index serves both.
  std::vector<struct stat> files(fds.size());
  for (size_t i = 0; i < fds.size(); ++i) {
    if (::fstat(fds[i], &files[i]) != 0) continue;  // its first read will tell
    if (S_ISREG(files[i].st_mode) || S_ISDIR(files[i].st_mode)) continue;
    for (size_t earlier = 0; earlier < i; ++earlier) {
      if (isSameFile(files[earlier], files[i]))
        return Error{names[i] +
                     (names[i] == names[earlier] ? ": named twice"
                                                 : ": the same stream as " + names[earlier]) +
                     "; a pipe, FIFO or terminal can be read as one log only"};
    }
  }
  return success();
}
