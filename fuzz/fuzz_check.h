#pragma once
// Helpers shared by the fuzz targets.

#include <cstdio>
#include <cstdlib>
#include <string_view>

/// Stops the fuzzer with a finding when a property of the code under test does not hold.
inline void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

/// Whether a failure text is one line of the TrueType parser's own messages.
inline bool isTrueTypeMessage(std::string_view text) {
  constexpr std::string_view kInvalid = "truetype: invalid TrueType format: ";
  constexpr std::string_view kUnsupported = "truetype: unsupported TrueType feature: ";
  bool prefixed = text.starts_with(kInvalid) || text.starts_with(kUnsupported);
  return prefixed && text.find('\n') == std::string_view::npos;
}

/// Texts that the chart draws, and texts that reach the odd corners of a character map:
/// characters beyond the Basic Multilingual Plane, the last code points, bytes that are not
/// UTF-8, and line feeds.
inline constexpr std::string_view kSampleTexts[] = {
    "Vandrel PPM vs. Time",
    "1 min intervals",
    "PPM",
    "UAT",
    "-0.6 0 0.6 1.2e+04 9999 1e+04 153722867",
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
    "\xC2\xA0\xC3\xA9\xC3\xBF\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
    "\x80\xFF\xC0\xAF\xED\xA0\x80\n\nline two\n",
    "",
};
