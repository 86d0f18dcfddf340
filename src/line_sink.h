#pragma once

#include <functional>
#include <string_view>

/// Where an operation's printed text goes: one call per printed format, each a complete text
/// (standard output or error in the run, a string in tests).
using LineSink = std::function<void(std::string_view text)>;
