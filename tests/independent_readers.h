#pragma once
// For tests: the readers of PNG, SVG and PDF files that are not the tool's (libpng, librsvg's
// rsvg-convert, poppler's pdftoppm), and how far two drawings of one chart lie apart.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// 8-bit RGB pixels, rows from the top.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

/// Any PNG file as RGB (libpng); nothing when it cannot be read.
std::optional<RgbImage> readPngFile(const std::filesystem::path& file);

/// The outcome of an independent program found on PATH: its exit status and what it printed on
/// either stream. A missing program fails as status 127 with the package to install named.
struct ReaderOutcome {
  int exitStatus = -1;
  std::string output;
};
ReaderOutcome runReader(const std::string& program, const std::vector<std::string>& arguments);

/// The SVG document drawn at its own size by rsvg-convert, the PDF page at 96 dpi by pdftoppm;
/// the drawing goes to `png` (the error text when it failed).
std::optional<std::string> drawSvg(const std::filesystem::path& svg,
                                   const std::filesystem::path& png);
std::optional<std::string> drawPdf(const std::filesystem::path& pdf,
                                   const std::filesystem::path& png);

/// How far two drawings of one size differ: the mean of every component's difference, and
/// the largest difference of the means of one component over a square of 4 x 4 pixels. Two
/// rasterisers differ where shapes have edges; a mark missing or misplaced moves a square.
struct ImageDifference {
  double mean = 0;
  double worstSquare = 0;
};
ImageDifference imageDifference(const RgbImage& a, const RgbImage& b);
