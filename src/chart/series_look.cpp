#include "chart/series_look.h"

#include <array>

namespace {

constexpr std::array<Colour, kSeriesColours> kColours{{
    kSeriesColour,
    {230, 159, 0, 255},    // orange
    {86, 180, 233, 255},   // sky blue
    {0, 158, 115, 255},    // bluish green
    {240, 228, 66, 255},   // yellow
    {0, 114, 178, 255},    // blue
    {213, 94, 0, 255},     // vermillion
    {204, 121, 167, 255},  // reddish purple
}};

constexpr std::array<MarkerShape, kSeriesColours> kShapes{
    MarkerShape::ring,    MarkerShape::square,           MarkerShape::triangle,
    MarkerShape::diamond, MarkerShape::invertedTriangle, MarkerShape::cross,
    MarkerShape::plus,    MarkerShape::asterisk,
};

// Dashes long enough to be seen between markers a few points apart, each pattern of its own
// rhythm.
constexpr std::array<double, 2> kDashed{4, 2};
constexpr std::array<double, 2> kDotted{1, 1.5};
constexpr std::array<double, 4> kDashDot{4, 1.5, 1, 1.5};
constexpr std::array<double, 2> kLongDashed{7, 2.5};
constexpr std::array<double, 6> kDashDotDot{4, 1.5, 1, 1.5, 1, 1.5};
constexpr std::array<double, 4> kLongShort{7, 2, 2.5, 2};
constexpr std::array<double, 2> kSparseDotted{1, 3};

constexpr std::array<std::span<const double>, kSeriesColours> kDashPatterns{
    std::span<const double>{},
    kDashed,
    kDotted,
    kDashDot,
    kLongDashed,
    kDashDotDot,
    kLongShort,
    kSparseDotted,
};

}  // namespace

SeriesLook seriesLook(size_t index) {
  const size_t colour = index % kSeriesColours;
  const size_t form = (index + index / kSeriesColours) % kSeriesColours;
  return {kColours[colour], kShapes[form], kDashPatterns[form]};
}
