#pragma once
// What the command line asks for: the usage line, the help, the version, or a run over a log.

#include <string>
#include "app/terminal.h"
#include <string_view>

enum class CommandKind { usage, help, version, run };

struct Command {
  CommandKind kind = CommandKind::usage;
  std::string word0;  ///< the invocation name, unchanged
  std::string log;    ///< for a run: the log's path, or "-" for standard input
  TerminalOutput progress = TerminalOutput::off;
  TerminalOutput spark = TerminalOutput::off;
  bool quiet = false;
};

/// Reads word 1: exactly "-h", "--help" and "--version" are options; any other word, one
/// starting with "-" included, names the log. Further words are ignored.
Command parseCommandLine(int argc, char** argv);

/// "<word 0> <replay log>" and a line feed.
std::string usageLine(std::string_view word0);

/// The usage line, then what the tool does, its input, output, font variable and statuses.
std::string helpText(std::string_view word0);

/// "ppm <version>" and a line feed.
std::string versionLine();
