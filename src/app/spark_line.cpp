#include "app/spark_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/standard_streams.h"
#include "lower_case.h"

namespace {

constexpr std::array<std::string_view, 8> kBlocks = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
constexpr std::string_view kAsciiRamp = " .:-=+*#%@";

/// Terminals are at most this wide (the width is an unsigned short); it also keeps the column
/// arithmetic below far from overflowing.
constexpr size_t kMostColumns = 65535;

/// The character of level `level` of the ramp.
std::string_view glyph(SparkRamp ramp, size_t level) {
  if (ramp == SparkRamp::blocks) return kBlocks[level];
  return kAsciiRamp.substr(level, 1);
}

size_t levels(SparkRamp ramp) {
  return ramp == SparkRamp::blocks ? kBlocks.size() : kAsciiRamp.size();
}

/// The level of `count` between the smallest and the largest count, rounded to the nearest.
size_t levelOf(double count, double lowest, double highest, size_t levelCount) {
  if (highest == lowest) return levelCount - 1;
  double share = (count - lowest) / (highest - lowest);
  return static_cast<size_t>(std::lround(share * static_cast<double>(levelCount - 1)));
}

// The texts below are made with snprintf into buffers that hold the longest text each format
// makes: the count it returns is not needed.

/// A window or a count as the listing prints it: the points hold whole numbers.
std::string wholeNumber(double value) {
  char text[48];
  (void)std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

/// The first window at the left, the largest count in the middle, the last window at the right.
std::string labelLine(const std::string& first, const std::string& middle, const std::string& last,
                      size_t width) {
  if (first.size() + middle.size() + last.size() + 2 > width)
    return first + " to " + last + ", " + middle;
  size_t middleStart = (width - middle.size()) / 2;
  middleStart = std::max(middleStart, first.size() + 1);
  middleStart = std::min(middleStart, width - last.size() - 1 - middle.size());
  std::string line = first;
  line.append(middleStart - line.size(), ' ');
  line += middle;
  line.append(width - last.size() - line.size(), ' ');
  return line + last;
}

}  // namespace

SparkRamp rampForLocale(const char* lcAll, const char* lcCtype, const char* lang) {
  std::string_view locale = "C";
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  std::string lower = lowerCase(std::string(locale));
  bool utf8 = lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  return utf8 ? SparkRamp::blocks : SparkRamp::ascii;
}

std::string sparkLines(std::span<const SeriesPoint> pts, int columns, SparkRamp ramp,
                       std::optional<SparkEnds> ends, const WindowName& windowName) {
  if (pts.empty()) return {};
  size_t width = static_cast<size_t>(std::clamp(columns, 1, static_cast<int>(kMostColumns)));
  auto [lowestPoint, highestPoint] = std::minmax_element(
      pts.begin(), pts.end(), [](const SeriesPoint& a, const SeriesPoint& b) { return a.y < b.y; });
  double lowest = lowestPoint->y, highest = highestPoint->y;

  // Column c covers the points from c * n / width up to (c + 1) * n / width, at least one.
  std::string lines;
  size_t n = pts.size();
  for (size_t column = 0; column < width; ++column) {
    size_t from = column * n / width;
    size_t to = std::max((column + 1) * n / width, from + 1);
    double top = pts[from].y;
    for (size_t i = from + 1; i < to; ++i) top = std::max(top, pts[i].y);
    lines += glyph(ramp, levelOf(top, lowest, highest, levels(ramp)));
  }
  lines += '\n';
  const auto name = [&](int64_t window) {
    return windowName ? windowName(window) : std::to_string(window);
  };
  const std::string first = ends ? name(ends->first) : wholeNumber(pts.front().x);
  const std::string last = ends ? name(ends->last) : wholeNumber(pts.back().x);
  lines += labelLine(first, "max " + wholeNumber(highest), last, width);
  lines += '\n';
  return lines;
}

void showSparkLine(std::span<const SeriesPoint> pts, TerminalOutput when, SparkEnds ends,
                   std::string_view name, const WindowName& windowName) {
  if (!drawsOnStandardError(when)) return;
  SparkRamp ramp =
      rampForLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  std::string lines = sparkLines(pts, sparkColumns(), ramp, ends, windowName);
  if (lines.empty()) return;
  if (!name.empty()) lines.insert(0, std::string(name) + "\n");
  writeStandardError(lines);
}
