#include "app/command_line.h"

#include "tally/log_input.h"

Command parseCommandLine(int argc, char** argv) {
  Command command;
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
