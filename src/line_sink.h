#pragma once

#include <functional>
#include <string_view>

/// Where an operation's printed text goes: one call per printed format, each a complete text
/// (standard output or error in the run, a string in tests). An empty sink takes nothing: the
/// operation does not even format its texts (the run's output goes to /dev/null).
using LineSink = std::function<void(std::string_view text)>;
