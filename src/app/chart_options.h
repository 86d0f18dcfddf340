#pragma once
// The values of the options that choose how the chart reads: the Y axis's ends and scale, and
// where the legend stands.

#include <optional>
#include <string_view>

#include "chart/legend_placement.h"
#include "error.h"

/// A fixed end of the Y axis: a decimal number ("0", "-12.5", "2e3") below 2^53 in magnitude.
/// The error names the option.
Result<double> parseAxisEnd(std::string_view option, std::string_view text);

/// "inside", "outside" or "none".
Result<LegendPlacement> parseLegendPlacement(std::string_view text);

/// The Y axis's ends taken together, once every option is read: the minimum below the maximum,
/// both above 0 on a logarithmic axis.
Status checkYAxisEnds(std::optional<double> minimum, std::optional<double> maximum,
                      bool logarithmic);
