#pragma once
// The two kinds of message with which a TrueType font is refused.

#include <string>

#include "error.h"

/// The font breaks the format: "truetype: invalid TrueType format: " + detail.
inline Error invalidTrueType(const std::string& detail) {
  return Error{"truetype: invalid TrueType format: " + detail};
}

/// The font uses something this reader does not handle:
/// "truetype: unsupported TrueType feature: " + detail.
inline Error unsupportedTrueType(const std::string& detail) {
  return Error{"truetype: unsupported TrueType feature: " + detail};
}
