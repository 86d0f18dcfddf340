#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "error.h"

/// Where encoded bytes go (the chart's file in a run, memory in tests); a failure stops the
/// encoding at once and becomes its result.
using ByteSink = std::function<Status(std::span<const uint8_t> bytes)>;
