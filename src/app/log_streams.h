#pragma once
// Logs that are one stream: two logs that read the same pipe, FIFO, socket or terminal would
// each take a part of its bytes, as the reads fall, and neither block would be what the stream
// held. A regular file named twice is read whole for each, through a descriptor of its own.

#include <string>
#include <vector>

#include "error.h"

/// Fails with "<name>: the same stream as <earlier name>; a pipe, FIFO or terminal can be read
/// as one log only" ("<name>: named twice; ..." when the two names are one) when the log open
/// as `fds[i]` is neither a regular file nor a directory and an earlier log is that same file.
/// `names[i]` is the log as given.
Status checkStreamsReadOnce(const std::vector<std::string>& names, const std::vector<int>& fds);
