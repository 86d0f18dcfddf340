#include "chart/axis/tick_label.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

double roundToPlaces(double v, int q) {
  if (v == 0) return 0;
  if (v == std::trunc(v)) return v;
  const double scale = std::pow(10.0, q);
  const double t = v * scale;
  if (std::isinf(t)) return v;
  const double whole = std::round(t);
  if (whole == 0) return 0;  // a value that rounds away must not print as "-0"
  return whole / scale;
}

/// Four significant digits, as the labels have always been written.
constexpr int kLabelDigits = 4;
/// Enough to tell any two doubles apart.
constexpr int kMostDigits = 17;

/// The printf conversion's text, which fits the buffer: the count it returns is not needed.
template <size_t N, typename... Args>
std::string printed(char (&text)[N], const char* format, Args... args) {
  const int length = std::snprintf(text, N, format, args...);
  if (length < 0) return {};
  return std::string(text, std::min(static_cast<size_t>(length), N - 1));
}

/// The mantissa digits and the decimal exponent of v rounded to `digits` significant digits,
/// from its "%e" form: 1.00001e+06 gives "100001" and 6.
struct DecimalDigits {
  bool negative = false;
  std::string mantissa;
  int exponent = 0;
};

DecimalDigits decimalDigits(double v, int digits) {
  char text[48];
  const std::string e = printed(text, "%.*e", digits - 1, v);
  DecimalDigits d;
  const size_t at = e.find('e');
  if (at == std::string::npos) return d;
  d.exponent = std::atoi(e.c_str() + at + 1);
  d.negative = e[0] == '-';
  for (size_t i = d.negative ? 1 : 0; i < at; ++i) {
    if (e[i] != '.') d.mantissa += e[i];
  }
  return d;
}

/// The digits in positional notation, zeros after the point dropped: "1000010", "0.0015".
std::string positional(DecimalDigits d) {
  std::string whole = "0", fraction;
  if (d.exponent >= 0) {
    const auto wholeDigits = static_cast<size_t>(d.exponent) + 1;
    if (d.mantissa.size() < wholeDigits) d.mantissa.append(wholeDigits - d.mantissa.size(), '0');
    whole = d.mantissa.substr(0, wholeDigits);
    fraction = d.mantissa.substr(wholeDigits);
  } else {
    fraction = std::string(static_cast<size_t>(-d.exponent - 1), '0') + d.mantissa;
  }
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return (d.negative ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

}  // namespace

std::string formatTickLabel(double v, int q) {
  // "%.4g" needs at most 11 characters for a finite double ("-1.234e+308"); room for "-nan" too.
  char text[32];
  return printed(text, "%.4g", roundToPlaces(v, q));
}

std::string formatTickLabel(double v, int q, int digits) {
  digits = std::clamp(digits, 1, kMostDigits);
  const double rounded = roundToPlaces(v, q);
  char text[48];
  if (!std::isfinite(rounded) || rounded == 0) return printed(text, "%.*g", digits, rounded);
  const DecimalDigits d = decimalDigits(rounded, digits);
  if (d.exponent < -4 || d.exponent > 20) return printed(text, "%.*g", digits, rounded);
  return positional(d);
}

std::vector<std::string> distinctTickLabels(std::span<const double> values, int q) {
  std::vector<std::string> labels;
  for (const double v : values) labels.push_back(formatTickLabel(v, q));
  for (int digits = kLabelDigits + 1; !allDistinct(labels) && digits <= kMostDigits; ++digits) {
    labels.clear();
    for (const double v : values) labels.push_back(formatTickLabel(v, q, digits));
  }
  return labels;
}

bool allDistinct(const std::vector<std::string>& labels) {
  return std::set<std::string>(labels.begin(), labels.end()).size() == labels.size();
}
