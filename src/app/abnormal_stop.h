#pragma once

#include "error.h"

/// Ends the run for a failure: "ppm: error: " and the failure's text on standard error, then
/// exit status 2.
[[noreturn]] void stopAbnormally(const Error& error);
