#pragma once
// For tests: the chart as the run makes it, with the real font from the build tree.

#include <filesystem>

#include "chart/chart.h"

/// The build tree's font directory, where the real chart font is copied.
std::filesystem::path buildFontDirectory();

/// A new chart with the run's title and axis labels; the font search list is pointed at the
/// build tree's font directory first.
Result<Chart> newRunChart();
