#pragma once

#include <cctype>
#include <string>

/// The text with its ASCII letters in lower case, as a library's or the system's description of
/// a failure stands inside the tool's messages.
inline std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
