#include "chart/canvas/image_file.h"

#include <algorithm>
#include <cctype>

#include "chart/canvas/output_file.h"
#include "chart/canvas/png_writer.h"

namespace {

// The last path element's part after its last dot, lower-cased.
std::string extension(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = base.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : base.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

Status saveImage(const std::string& fileName, double width, double height,
                 const std::function<Status(Canvas&)>& draw, LineSink glyphFailureLog) {
  Result<OutputFile> file = createOutputFile(fileName);
  if (!file) return file.error();
  // From here on `file` closes itself on every way out.
  const std::string ext = extension(fileName);
  if (ext != "png") return Error{"unsupported image format \"" + ext + "\""};
  Result<Canvas> canvas = createCanvas(width, height);
  if (!canvas) return canvas.error();
  canvas->glyphFailureLog = std::move(glyphFailureLog);
  if (draw) {
    if (Status s = draw(*canvas); !s) return s;
  }
  BufferedOutput out{*file};
  Status encoded =
      writePng(canvas->image, [&](std::span<const uint8_t> bytes) { return put(out, bytes); });
  if (encoded) encoded = flush(out);
  if (!encoded) return encoded;  // the file closes without reporting a further failure
  return closeOutputFile(*file);
}
