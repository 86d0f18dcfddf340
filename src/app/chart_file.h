#pragma once
// The chart's file judged against the run's other files before the log is read: writing the
// chart over the log would destroy it, and into standard output's file would mix the listing
// into the image.

#include <string>
#include <string_view>

#include "error.h"

/// Fails with "<name>: chart file is the log" when the file of that name (links followed, hard
/// links alike) is the open log `logFd`, or "<name>: chart file is standard output" when it is
/// standard output's file, pipe or terminal. A name that names no file yet is neither; nor is a
/// device that takes any bytes and keeps none (/dev/null).
Status checkChartFileIsSeparate(const std::string& name, int logFd);

/// The same for another file the run writes, its kind named in the messages: "<name>: <kind>
/// is the log", "<name>: <kind> is standard output".
Status checkFileIsSeparate(const std::string& name, int logFd, std::string_view kind);
