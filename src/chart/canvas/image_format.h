#pragma once
// The formats a chart can be written in, told by the chart file's name.

#include <optional>
#include <string>
#include <string_view>

/// To add a format: an entry here and one in the table of image_format.cpp.
enum class ImageFormat { png, svg, pdf };

/// The format that the name asks for: the name ends in ".png", ".svg" or ".pdf" (in any case).
/// Nothing for any
/// other name, "-" and "" included: a chart is never written to a file it would not be.
std::optional<ImageFormat> imageFormatOfName(std::string_view fileName);

/// The name endings accepted, as a message lists them: ".png, .svg or .pdf".
std::string imageFormatSuffixes();
