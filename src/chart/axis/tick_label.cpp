#include "chart/axis/tick_label.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

}  // namespace

std::string formatTickLabel(double v, int q) {
  // "%.4g" needs at most 11 characters for a finite double ("-1.234e+308"); room for "-nan" too.
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.4g", roundToPlaces(v, q));
  if (length < 0) return {};
  return std::string(text, std::min(static_cast<size_t>(length), sizeof text - 1));
}
