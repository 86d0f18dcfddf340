#pragma once
// The text of a major tick's label.

#include <string>

/// Rounds v to q decimal places (halves away from zero, never minus zero) and writes it with
/// at most four significant digits, as printf's "%.4g" does.
std::string formatTickLabel(double v, int q);
