#pragma once
// Cutting a flattened path into the dashes of a dash pattern, before it is stroked.

#include <span>

#include "chart/canvas/path_flattening.h"

/// Whether the pattern draws dashes at all: it has lengths, none negative or not a number, and
/// one at least above 0. Any other pattern draws solid lines.
bool drawsDashes(std::span<const double> lengths);

/// The dashes of `path` (pixel coordinates) for the pattern's lengths, in pixels: alternately
/// drawn and skipped, from `offset` into the pattern (a pattern of an odd count of lengths
/// runs twice per period), started afresh on every subpath and running on around a closed
/// one. Each dash is an open subpath of `out` (replacing what it held). False, leaving `out`
/// unset, for a pattern that draws no dashes or a path that would give more than a million.
bool dashPath(const FlatPath& path, std::span<const double> lengths, double offset, FlatPath& out);
