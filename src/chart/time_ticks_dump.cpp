// For the time axis's reference test: lays out the chart of a series from one window to
// another on a time scale, at a size, and prints the ticks that the layout chose.
//
//   time_ticks_dump ORIGIN_SECONDS ORIGIN_NANOS WIDTH_NS FIRST LAST WIDTH_PX HEIGHT_PX
//                   utc|local|elapsed [FORMAT]
//
// Prints "step <name>", then "major <value> <label>" and "minor <value>" lines in the list's
// order, values in windows (from the first window where windows reach 2^52) with 17 significant
// digits.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chart/chart_layout.h"
#include "chart/line_series.h"
#include "chart/test_chart.h"

int main(int argc, char** argv) {
  if (argc < 9) {
    (void)std::fprintf(stderr,
                       "usage: time_ticks_dump ORIGIN_S ORIGIN_NS WIDTH FIRST LAST W H "
                       "utc|local|elapsed [FORMAT]\n");
    return 2;
  }
  const auto number = [&](int i) { return std::strtoll(argv[i], nullptr, 10); };
  TimeScale scale;
  scale.origin = {number(1), number(2)};
  scale.ticksPerWindow = number(3);
  const std::string zone = argv[8];
  scale.zone = zone == "utc" ? TimeZone::utc : TimeZone::local;
  scale.elapsed = zone == "elapsed";
  if (argc > 9) scale.format = argv[9];

  Result<Chart> chart = newRunChart();
  if (!chart) {
    (void)std::fprintf(stderr, "%s\n", chart.error().text.c_str());
    return 2;
  }
  std::vector<SeriesPoint> points;
  const long long first = number(4), last = number(5);
  // Eleven points from the first window to the last, whole windows apart; windows beyond 2^52
  // counted from the first, as the run counts them.
  const bool fromFirst = std::llabs(first) > (1LL << 52) || std::llabs(last) > (1LL << 52);
  const long long counted = fromFirst ? first : 0;
  const long long spacing = (last - first) / 10;
  for (int i = 0; i <= 10; ++i)
    points.push_back({static_cast<double>(first - counted + spacing * i), 1.0 + i % 3});
  points.back().x = static_cast<double>(last - counted);
  if (fromFirst) chart->xAxis.origin = first;
  if (!addLineSeries(*chart, "UAT", points)) return 2;
  chart->xAxis.timeScale = scale;
  const double width = static_cast<double>(number(6)) * 72.0 / 96;
  const double height = static_cast<double>(number(7)) * 72.0 / 96;
  const ChartLayout layout = computeLayout(*chart, Rect{0, 0, width, height});
  std::printf("step %s\n", layout.xTimeStep.c_str());
  for (const AxisTick& t : layout.xTicks) {
    if (isMajor(t))
      std::printf("major %.17g %s\n", t.value, t.label.c_str());
    else
      std::printf("minor %.17g\n", t.value);
  }
  return 0;
}
