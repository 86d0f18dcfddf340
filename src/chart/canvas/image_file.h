#pragma once
// The chart's image file: created before drawing, then written as PNG, SVG or PDF and closed.

#include <functional>
#include <string>

#include "chart/canvas/canvas.h"
#include "chart/canvas/image.h"
#include "chart/canvas/image_format.h"
#include "chart/canvas/output_file.h"
#include "error.h"

/// Creates or truncates the file, whose name must end as one of the image formats' names do
/// (".png", ".svg" or ".pdf", in any case): "open ppm.png: ..." or "unsupported image format
/// \"gif\"" (a file of another name is neither opened nor touched).
Result<OutputFile> createImageFile(const std::string& fileName);

/// Encodes the image as PNG into the file and closes it; the first failure met is the result
/// ("write ppm.png: ...", "close ppm.png: ..."). After a failure the file
/// closes without reporting a further one.
Status writeImageFile(OutputFile& file, const Image& image);

/// Lets draw() draw on a vector canvas of the size that writes the format (SVG or PDF) into
/// the file as it is drawn, then ends the document and closes the file; the first failure met
/// is the result, as for writeImageFile(). A failure of draw() is returned at once.
Status writeVectorFile(OutputFile& file, ImageFormat format, const CanvasSize& size,
                       const std::function<Status(Canvas&)>& draw);
