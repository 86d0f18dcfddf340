#pragma once
// What the run asks of a terminal: whether a stream is one, and how wide it is.

#include <optional>

/// When the run draws something meant for a terminal (the progress line, the spark line) on
/// standard error: never, when standard error is a terminal, or always.
enum class TerminalOutput { off, onTerminal, always };

/// Whether output asked for as `when` is drawn now: standard error is a terminal, or always.
bool drawsOnStandardError(TerminalOutput when);

/// The width that terminal output takes: the terminal's on standard error, or 80 columns.
int standardErrorColumns();

/// Whether the descriptor is open on a terminal.
bool isTerminal(int fd);

/// The width in columns of the terminal open as `fd`, when it tells one (TIOCGWINSZ).
std::optional<int> terminalColumns(int fd);
