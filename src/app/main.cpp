#include "app/run.h"
#include "app/standard_streams.h"

int main(int argc, char** argv) {
  prepareStandardStreams();
  return runTool(argc, argv);
}
