#include "app/command_line.h"

#include "tally/log_input.h"

Command parseCommandLine(int argc, char** argv) {
  Command command;
  // TEMPORARY until the option parser lands
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view w = argv[i];
    if (w == "--progress") command.progress = TerminalOutput::onTerminal;
    else if (w == "--progress=always") command.progress = TerminalOutput::always;
    else if (w == "--spark") command.spark = TerminalOutput::onTerminal;
    else if (w == "--spark=always") command.spark = TerminalOutput::always;
    else if (w == "-q") command.quiet = true;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  command.word0 = argc > 0 ? argv[0] : "ppm";
  if (argc < 2) return command;
  command.log = argv[1];
  if (command.log == "-h" || command.log == "--help") {
    command.kind = CommandKind::help;
  } else if (command.log == "--version") {
    command.kind = CommandKind::version;
  } else {
    command.kind = CommandKind::run;
  }
  return command;
}

std::string usageLine(std::string_view word0) {
  return std::string(word0) + " <replay log>\n";
}

std::string helpText(std::string_view word0) {
  std::string formats = readsZstd() ? "gzip and zstd" : "gzip";
  return usageLine(word0) +
         "Counts the records of a replay log per one-minute window, prints the progress and\n"
         "the counts on standard output and draws them as a chart, ppm.png, in the working\n"
         "directory.\n"
         "The log \"-\" is standard input (./- names a file called -); " + formats + "\n"
         "compressed logs are read transparently.\n"
         "The chart's font, NimbusRomNo9L-Regu.ttf, is looked for first in the directories of\n"
         "PPM_FONT_PATH (separated by \":\").\n"
         "Exit status: 0 done; 1 no argument, or the log cannot be opened; 2 a failure,\n"
         "reported on standard error.\n";
}

std::string versionLine() { return std::string("ppm ") + PPM_VERSION + "\n"; }
