#pragma once
// How the series of a chart are told apart: each its own colour, and, for a print in grey, its
// own marker shape and dash pattern. The first series is drawn as the chart always drew its
// one series; the next ones take the Okabe-Ito palette, whose colours readers with any common
// colour-vision deficiency tell apart.

#include <cstddef>
#include <span>

#include "chart/canvas/colour.h"

/// The shape drawn on every point, stroked and never filled, within the marker radius.
enum class MarkerShape {
  ring,              ///< a circle
  square,            ///< a square standing on its side
  triangle,          ///< a triangle pointing up
  diamond,           ///< a square standing on a corner
  invertedTriangle,  ///< a triangle pointing down
  cross,             ///< two diagonal strokes, an x
  plus,              ///< a vertical and a horizontal stroke
  asterisk,          ///< the plus and the cross together
};

struct SeriesLook {
  Colour colour;
  MarkerShape marker = MarkerShape::ring;
  /// The line's dashes and gaps in points, starting with a dash; empty: a solid line.
  std::span<const double> dashPattern;
};

/// The tool's series colour, F1 5A 60: the first series'.
inline constexpr Colour kSeriesColour{241, 90, 96, 255};

/// The number of looks before colours repeat.
inline constexpr size_t kSeriesColours = 8;

/// The look of the chart's series at `index`, from 0. The first is the tool's colour with rings
/// on a solid line; the next seven the Okabe-Ito colours orange, sky blue, bluish green, yellow,
/// blue, vermillion and reddish purple, each with a marker shape and a dash pattern of its own.
/// Past those the colours repeat with the shapes and dashes shifted along, so that no two of the
/// first 64 series look alike.
SeriesLook seriesLook(size_t index);
