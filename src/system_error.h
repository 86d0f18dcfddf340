#pragma once

#include <cstring>
#include <string>

#include "lower_case.h"

/// The system's description of an error number as it stands inside a message: in lower case,
/// "no such file or directory".
inline std::string describeSystemError(int errorNumber) {
  return lowerCase(std::strerror(errorNumber));
}
