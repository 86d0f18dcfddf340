#pragma once
// The windows without records between a tally's first and last window, listed and charted
// with count 0 when the run asks for them. They are never stored in the tally: the listing
// makes them from the gaps between the windows it walks in ascending order.

#include <cstdint>
#include <vector>

#include "line_sink.h"
#include "series_point.h"
#include "tally/tally.h"

/// How many windows between the first and the last have no records (0 without windows), once
/// the counting is finished (finishCounting). Up to 2^64 - 2, so unsigned.
uint64_t countEmptyWindows(const Tally& tally);

/// As listTally, with a listing line "%d, 0\n" and a point of count 0 for every window between
/// the first and the last that has no records, in window order, X counted from `xOrigin`; the
/// empty windows go to `listed` too. Gives the counts back as listTally does.
std::vector<SeriesPoint> listTallyWithEmptyWindows(Tally& tally, const LineSink& out,
                                                   int64_t xOrigin = 0,
                                                   const ListedWindow& listed = {});
