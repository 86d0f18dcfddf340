#include "app/run.h"

#include <string>

#include "app/standard_streams.h"

int runTool(int argc, char** argv) {
  if (argc < 2) {
    writeStandardOutput(std::string(argc > 0 ? argv[0] : "ppm") + " <replay log>\n");
    return 1;
  }
  return 0;
}
