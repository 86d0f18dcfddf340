/*
 * Creates the output file by its name's format and later fills it, either with a finished image as
 * PNG or with a vector document written while it is drawn. Both writers send their bytes through a
 * BufferedOutput, flush it, and close the file only if everything before succeeded.
 */
#include "chart/canvas/image_file.h"

#include <cstdint>
#include <filesystem>
#include <span>

#include "chart/canvas/image_format.h"
#include "chart/canvas/pdf_writer.h"
#include "chart/canvas/png_writer.h"
#include "chart/canvas/svg_writer.h"
#include "chart/canvas/vector_canvas.h"
#include "lower_case.h"

namespace {

/// The file name's extension without its dot, lower-cased.
std::string extension(const std::string& fileName) {
  std::string ext = std::filesystem::path(fileName).extension().string();
  // Only the last extension counts: "a.tar.GIF" yields ".GIF", then "gif".
  if (!ext.empty()) ext.erase(0, 1);
  return lowerCase(ext);
}

}  // namespace

Result<OutputFile> createImageFile(const std::string& fileName) {
  // Judged before the file is opened: a name of another format may be a file the user keeps.
  if (!imageFormatOfName(fileName))
    return Error{"unsupported image format \"" + extension(fileName) + "\""};
  return createOutputFile(fileName);
}

Status writeImageFile(OutputFile& file, const Image& image) {
  BufferedOutput out{file};
  Status encoded = writePng(image, [&](std::span<const uint8_t> bytes) { return put(out, bytes); });
  if (encoded) encoded = flush(out);
  if (!encoded) return encoded;
  return closeOutputFile(file);
}

Status writeVectorFile(OutputFile& file, ImageFormat format, const CanvasSize& size,
                       const std::function<Status(Canvas&)>& draw) {
  BufferedOutput out{file};
  // The sink refers to `out`, which is declared before the canvas and therefore outlives it.
  const ByteSink sink = [&out](std::span<const uint8_t> bytes) { return put(out, bytes); };
  VectorCanvas canvas(size,
                      format == ImageFormat::pdf ? pdfWriter(size, sink) : svgWriter(size, sink));
  if (Status drawn = draw(canvas); !drawn) return drawn;
  Status written = canvas.finish();
  // The canvas must finish first, since ending the document can still add bytes to `out`.
  if (written) written = flush(out);
  if (!written) return written;
  return closeOutputFile(file);
}
