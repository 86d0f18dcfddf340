/*
 * Answers three questions: whether a descriptor is a terminal, how many columns it has, and
 * whether drawing belongs on standard error. A width that cannot be found travels as an empty
 * optional, so the fallback is chosen last: sparkColumns tries the COLUMNS variable before the
 * terminal, and 80 columns stand only when both give nothing.
 */
#include "app/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

std::optional<int> terminalColumns(int fd) {
  winsize size{};
  // A terminal can accept the request and still report 0 columns, which counts as no width, so a
  // returned width is at least 1.
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return static_cast<int>(size.ws_col);
}

bool drawsOnStandardError(TerminalOutput when) {
  if (when == TerminalOutput::off) return false;
  return when == TerminalOutput::always || isTerminal(STDERR_FILENO);
}

int standardErrorColumns() { return terminalColumns(STDERR_FILENO).value_or(80); }

bool terminalTakesEscapes(const char* term) {
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

std::optional<int> columnsOfVariable(const char* value) {
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  int columns = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), columns);
  // from_chars stops at the first character that is no digit, so "80x" ends short of the text and
  // gives nothing, as do "+80", "0" and a number too large for int.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || columns < 1)
    return std::nullopt;
  return columns;
}

int sparkColumns() {
  if (std::optional<int> columns = columnsOfVariable(std::getenv("COLUMNS"))) return *columns;
  return standardErrorColumns();
}
