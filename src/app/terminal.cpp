/*
 * Answers terminal questions through isatty and TIOCGWINSZ, keeping no state between calls.
 */
#include "app/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

std::optional<int> terminalColumns(int fd) {
  winsize size{};
  // A terminal may report zero columns; that counts as unknown, so standardErrorColumns falls back
  // to 80.
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return static_cast<int>(size.ws_col);
}

bool drawsOnStandardError(TerminalOutput when) {
  if (when == TerminalOutput::off) return false;
  return when == TerminalOutput::always || isTerminal(STDERR_FILENO);
}

int standardErrorColumns() { return terminalColumns(STDERR_FILENO).value_or(80); }
