#include "app/abnormal_stop.h"

#include <cstdlib>
#include <string>

#include "app/standard_streams.h"

void stopAbnormally(const Error& error) {
  writeStandardError("ppm: error: " + error.text + "\n");
  std::_Exit(2);
}
