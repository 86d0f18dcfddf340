/*
 * Runs outside programs to rasterise SVG and PDF files, loads PNG files into RGB pixels through
 * libpng, and measures how far two such images differ. A drawing function leaves its result in a
 * PNG file, which has to be loaded before it can be compared. Both drawing functions go through
 * the same program runner, so a missing program comes back as an ordinary failure with text.
 */
#include "independent_readers.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "tool_process.h"

std::optional<RgbImage> readPngFile(const std::filesystem::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
  // Set between the two read calls: the header fills in the size, and PNG_IMAGE_SIZE depends on
  // the format, here three bytes a pixel.
  image.format = PNG_FORMAT_RGB;
  RgbImage out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

ReaderOutcome runReader(const std::string& program, const std::vector<std::string>& arguments) {
  // Debian's packages of the readers (scripts/install-deps --test installs them).
  static const std::map<std::string, std::string> kPackages = {{"xmllint", "libxml2-utils"},
                                                               {"rsvg-convert", "librsvg2-bin"},
                                                               {"qpdf", "qpdf"},
                                                               {"pdfinfo", "poppler-utils"},
                                                               {"pdftoppm", "poppler-utils"}};
  const std::optional<std::filesystem::path> path = findOnPath(program);
  if (!path) {
    const auto package = kPackages.find(program);
    return {127, program + " is missing: install " +
                     (package == kPackages.end() ? program : package->second)};
  }
  const ToolOutcome outcome =
      runToolProcess({.executable = *path, .arguments = arguments, .word0 = program});
  return {outcome.exitStatus, outcome.standardOutput + outcome.standardError};
}

// An empty result means success, the reverse of readPngFile.
std::optional<std::string> drawSvg(const std::filesystem::path& svg,
                                   const std::filesystem::path& png) {
  const ReaderOutcome drawn = runReader("rsvg-convert", {"-o", png.string(), svg.string()});
  if (drawn.exitStatus != 0) return "rsvg-convert: " + drawn.output;
  return std::nullopt;
}

std::optional<std::string> drawPdf(const std::filesystem::path& pdf,
                                   const std::filesystem::path& png) {
  // pdftoppm names the file itself: the name without ".png", and -singlefile for one page.
  std::filesystem::path root = png;
  // "out/a.png" becomes "out/a", to which pdftoppm adds ".png" again; `png` must therefore end in
  // ".png" or the drawing lands under another name.
  root.replace_extension();
  const ReaderOutcome drawn =
      runReader("pdftoppm", {"-r", "96", "-png", "-singlefile", pdf.string(), root.string()});
  if (drawn.exitStatus != 0) return "pdftoppm: " + drawn.output;
  return std::nullopt;
}

ImageDifference imageDifference(const RgbImage& a, const RgbImage& b) {
  ImageDifference d;
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) {
    // The largest value either measure can reach, so images of unequal size fail any lower
    // threshold.
    return {255, 255};
  }
  uint64_t total = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i)
    total += static_cast<uint64_t>(std::abs(a.rgb[i] - b.rgb[i]));
  d.mean = a.rgb.empty() ? 0 : static_cast<double>(total) / static_cast<double>(a.rgb.size());
  constexpr int kSquare = 4;
  // Only whole squares count: at width 10 they start at x = 0 and 4, and columns 8 and 9 affect
  // the mean alone.
  for (int y = 0; y + kSquare <= a.height; y += kSquare) {
    for (int x = 0; x + kSquare <= a.width; x += kSquare) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < kSquare; ++dy) {
          for (int dx = 0; dx < kSquare; ++dx) {
            const size_t i = (static_cast<size_t>(y + dy) * static_cast<size_t>(a.width) +
                              static_cast<size_t>(x + dx)) *
                                 3 +
                             static_cast<size_t>(c);
            // Signed, so that opposite differences cancel: +40 and -40 add nothing, while 16
            // pixels all 100 brighter sum to 1600, a square of 100.
            sum += a.rgb[i] - b.rgb[i];
          }
        }
        d.worstSquare = std::max(d.worstSquare, std::abs(sum) / double(kSquare * kSquare));
      }
    }
  }
  return d;
}
