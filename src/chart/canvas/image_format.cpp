/*
 * One table pairs each accepted ending with its format, and both the name lookup and the list for
 * messages read it.
 */
#include "chart/canvas/image_format.h"

#include "file_format.h"

namespace {

constexpr FormatSuffix<ImageFormat> kImageFormats[] = {
    {".png", ImageFormat::png}, {".svg", ImageFormat::svg}, {".pdf", ImageFormat::pdf}};

}  // namespace

std::optional<ImageFormat> imageFormatOfName(std::string_view fileName) {
  return formatOfName<ImageFormat>(fileName, kImageFormats);
}

std::string imageFormatSuffixes() { return suffixList<ImageFormat>(kImageFormats); }
