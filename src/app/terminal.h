#pragma once
// What the run asks of a terminal: whether a stream is one, and how wide it is.

#include <optional>

/// Whether the descriptor is open on a terminal.
bool isTerminal(int fd);

/// The width in columns of the terminal open as `fd`, when it tells one (TIOCGWINSZ).
std::optional<int> terminalColumns(int fd);
