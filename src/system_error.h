#pragma once

#include <cctype>
#include <cstring>
#include <string>

/// The system's description of an error number as it stands inside a message: in lower case,
/// "no such file or directory".
inline std::string describeSystemError(int errorNumber) {
  std::string text = std::strerror(errorNumber);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
