#include "app/listed_series.h"

namespace {

/// The window of a point's X counted from `origin`: exact where X is (an origin's X are
/// offsets from 0 up to below 2^64; without one, X is a window below 2^53 in magnitude).
int64_t windowOf(double x, std::optional<int64_t> origin) {
  if (!origin) return static_cast<int64_t>(x);
  constexpr double kAll64Bits = 18446744073709551616.0;  // 2^64
  const uint64_t offset = x >= kAll64Bits ? UINT64_MAX : static_cast<uint64_t>(x);
  return static_cast<int64_t>(static_cast<uint64_t>(*origin) + offset);
}

}  // namespace

std::optional<int64_t> chartOrigin(const std::vector<ListedSeries>& series) {
  for (const ListedSeries& s : series) {
    if (s.origin) return s.origin;
  }
  return std::nullopt;
}

void countFrom(ListedSeries& series, std::optional<int64_t> origin) {
  if (series.origin == origin) return;
  for (SeriesPoint& p : series.pts)
    p.x = offsetFromOrigin(windowOf(p.x, series.origin), origin.value_or(0));
  series.origin = origin;
}
