#pragma once

#include "tally/series_point.h"

/// One point of a series in data units: X a window, Y its count. The chart draws the tally's
/// series as it comes.
using DataPoint = SeriesPoint;
