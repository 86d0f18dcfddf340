#pragma once
// The text of a major tick's label.

#include <span>
#include <string>
#include <vector>

/// Rounds v to q decimal places (halves away from zero, never minus zero) and writes it with
/// at most four significant digits, as printf's "%.4g" does.
std::string formatTickLabel(double v, int q);

/// As above with `digits` significant digits (1 to 17), written out in full (1000010, 999999.6)
/// unless the decimal exponent is below -4 or above 20, where "%g"'s exponent form stays: the
/// labels of an axis whose four digits repeat one another.
std::string formatTickLabel(double v, int q, int digits);

/// The labels of an axis's major tick values: those of formatTickLabel(v, q), unless two of
/// them are equal; then those of the fewest more significant digits that make every label
/// distinct (values that rounding to q places makes equal stay equal).
std::vector<std::string> distinctTickLabels(std::span<const double> values, int q);

/// Whether no two of the labels are the same text.
bool allDistinct(const std::vector<std::string>& labels);
