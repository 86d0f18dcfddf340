#pragma once
// The chart's image file: created before drawing, then written as PNG and closed.

#include <string>

#include "chart/canvas/image.h"
#include "chart/canvas/output_file.h"
#include "error.h"

/// Creates or truncates the file, which must be named as a PNG file (ending in ".png", in any
/// case): "open ppm.png: ..." or "unsupported image format \"gif\"" (a file of another name is
/// neither opened nor touched).
Result<OutputFile> createImageFile(const std::string& fileName);

/// Encodes the image as PNG into the file and closes it; the first failure met is the result
/// ("write ppm.png: ...", "close ppm.png: ..."). After a failure the file
/// closes without reporting a further one.
Status writeImageFile(OutputFile& file, const Image& image);
