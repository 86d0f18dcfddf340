// The chart phase of a run on its own: the chart of WINDOWS points of one shape of counts, made,
// drawn and written as PNG exactly as the run does after the listing, timed in-process. What
// the tool spends reading the log, counting and listing is left out, so the figures compare
// the shapes' charts alone.
//
//   chart_phase_bench SHAPE WINDOWS RUNS OUTPUT.png [STYLE]
//
// SHAPE: flat (every count 1), random (counts 1 to 5, the same every run), zigzag (counts 1, 2,
// 1, 2, ...). STYLE: markers (the default: a ring on every point), no-markers (the line alone,
// as --no-markers), envelope (as --envelope), or time (markers, and the X axis showing the
// windows as minutes from 2026-03-01T00:00:00Z in the local zone, as --start makes it). Prints
// the milliseconds of each run on one line; the font is found as the tool finds it, from the
// directory FONT_DIR (default: fonts beside this program's parent).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_random.h"
#include "chart/chart.h"
#include "chart/chart_drawing.h"
#include "chart/fonts/font_search.h"
#include "chart/line_series.h"
#include "series_point.h"

namespace {

bool makePoints(std::string_view shape, int64_t windows, std::vector<SeriesPoint>& points) {
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  points.reserve(static_cast<size_t>(windows));
  for (int64_t w = 0; w < windows; ++w) {
    int64_t count = 0;
    if (shape == "flat") {
      count = 1;
    } else if (shape == "random") {
      count = 1 + static_cast<int64_t>(nextRandom(state) % 5);
    } else if (shape == "zigzag") {
      count = 1 + w % 2;
    } else {
      return false;
    }
    points.push_back({static_cast<double>(w), static_cast<double>(count)});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view style = argc == 6 ? argv[5] : "markers";
  if ((argc != 5 && argc != 6) ||
      (style != "markers" && style != "no-markers" && style != "envelope" && style != "time")) {
    std::fprintf(stderr,
                 "usage: %s flat|random|zigzag WINDOWS RUNS OUTPUT.png "
                 "[markers|no-markers|envelope|time]\n",
                 argv[0]);
    return 2;
  }
  const bool timeAxis = style == "time";
  const LineSeriesStyle seriesStyle{.markers = style != "no-markers",
                                    .envelope = style == "envelope"};
  const int64_t windows = std::strtoll(argv[2], nullptr, 10);
  const int runs = std::atoi(argv[3]);
  std::vector<SeriesPoint> points;
  if (windows < 0 || runs < 1 || !makePoints(argv[1], windows, points)) {
    std::fprintf(stderr, "%s: bad shape, window count or run count\n", argv[0]);
    return 2;
  }
  const char* fontDir = std::getenv("FONT_DIR");
  const std::filesystem::path self = std::filesystem::absolute(argv[0]);
  setFontSearchList({fontDir != nullptr ? std::string(fontDir)
                                        : (self.parent_path().parent_path() / "fonts").string()});

  for (int run = 0; run < runs; ++run) {
    std::vector<SeriesPoint> copy = points;  // the run hands its points over
    const auto start = std::chrono::steady_clock::now();
    Result<Chart> chart = newChart();
    if (!chart) {
      std::fprintf(stderr, "%s\n", chart.error().text.c_str());
      return 1;
    }
    chart->title = "Vandrel PPM vs. Time";
    chart->xAxis.label = "1 min intervals";
    chart->yAxis.label = "PPM";
    if (timeAxis) {
      TimeScale scale;
      scale.origin = {1772323200, 0};
      scale.ticksPerWindow = 60'000'000'000;
      scale.zone = TimeZone::local;
      chart->xAxis.timeScale = scale;
      chart->xAxis.label = "1 min intervals from 2026-03-01, CET";
    }
    if (Status added = addLineSeries(*chart, "UAT", std::move(copy), seriesStyle); !added) {
      std::fprintf(stderr, "%s\n", added.error().text.c_str());
      return 1;
    }
    if (Status saved = saveChart(*chart, 288, 288, argv[4]); !saved) {
      std::fprintf(stderr, "%s\n", saved.error().text.c_str());
      return 1;
    }
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    std::printf("%s%.1f", run == 0 ? "" : " ", elapsed.count());
  }
  std::printf("\n");
  return 0;
}
