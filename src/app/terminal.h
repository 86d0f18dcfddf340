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

/// Whether a terminal of this TERM value takes escape sequences: not when it is unset, empty
/// or "dumb".
bool terminalTakesEscapes(const char* term);

/// The width that the COLUMNS variable's value gives, when it is a whole number from 1 up.
std::optional<int> columnsOfVariable(const char* value);

/// The width for the spark line: COLUMNS when set to a width (as ls takes it), else the
/// terminal's on standard error, else 80 columns.
int sparkColumns();
