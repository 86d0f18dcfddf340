#pragma once
// A log's series as listed, before it joins the chart. Windows beyond what doubles hold exactly
// (2^53 and beyond in magnitude) are counted from an origin; which log needs one is known only
// once every log is listed, and then every series is counted from the same one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "series_point.h"

struct ListedSeries {
  std::string name;
  /// One point per window, X counted from `origin` (see offsetFromOrigin); without an origin,
  /// X is the window itself.
  std::vector<SeriesPoint> pts;
  std::optional<int64_t> origin;
  /// The windows where its restarts happened.
  std::vector<int64_t> restartWindows;
};

/// The origin that the chart counts every series from: that of the first series that has one,
/// else nothing (every window is a double as it stands).
std::optional<int64_t> chartOrigin(const std::vector<ListedSeries>& series);

/// Counts the series' X from `origin` instead of its own origin.
void countFrom(ListedSeries& series, std::optional<int64_t> origin);
