#include "app/chart_options.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

/// The largest magnitude an axis end may have: whole numbers are still apart below it.
constexpr double kLargestEnd = 9007199254740991;  // 2^53 - 1

/// The end as the messages write it: the shortest text that reads back as it.
std::string endText(double v) {
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, v);
  return std::string(text, written.ptr);
}

}  // namespace

Result<double> parseAxisEnd(std::string_view option, std::string_view text) {
  std::string quoted = "'";  // not "'" + ...: g++ 12 warns of an overlap that cannot happen
  quoted.append(text).append("'");
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  const bool decimal = text.find_first_not_of("+-.0123456789eE") == std::string_view::npos;
  if (text.empty() || !decimal || error != std::errc() || stop != end || !std::isfinite(value))
    return Error{"invalid value " + quoted + " of " + std::string(option) +
                 " (a decimal number, such as 0 or 2.5e3)"};
  if (std::fabs(value) > kLargestEnd)
    return Error{"value " + quoted + " of " + std::string(option) +
                 " out of range (at most 9007199254740991 in magnitude)"};
  return value == 0 ? 0.0 : value;  // never -0
}

Result<LegendPlacement> parseLegendPlacement(std::string_view text) {
  if (text == "inside") return LegendPlacement::inside;
  if (text == "outside") return LegendPlacement::outside;
  if (text == "none") return LegendPlacement::none;
  return Error{"invalid value '" + std::string(text) + "' of --legend (inside, outside or none)"};
}

Status checkYAxisEnds(std::optional<double> minimum, std::optional<double> maximum,
                      bool logarithmic) {
  if (minimum && maximum && !(*minimum < *maximum))
    return Error{"--ymin " + endText(*minimum) + " must be below --ymax " + endText(*maximum)};
  if (logarithmic) {
    if (minimum && !(*minimum > 0))
      return Error{"--ymin " + endText(*minimum) + " must be above 0 with --log-y"};
    if (maximum && !(*maximum > 0))
      return Error{"--ymax " + endText(*maximum) + " must be above 0 with --log-y"};
  }
  return success();
}
