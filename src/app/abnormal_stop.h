#pragma once

#include "error.h"

/// Ends the run for a failure: "ppm: error: " and the failure's text on standard error, then
/// exit status 2.
[[noreturn]] void stopAbnormally(const Error& error);

/// The abnormal stop for memory that ran out where no step said what it was doing: "ppm: error:
/// out of memory", status 2. Allocates nothing.
[[noreturn]] void stopForWantOfMemory();

/// Makes a std::bad_alloc that escapes everything, even a function that may not throw, end in
/// stopForWantOfMemory instead of an abort. Call once at start-up.
void catchMemoryExhaustionAtTheLast();
