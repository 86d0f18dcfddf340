#pragma once
// Reading a font file whole.

#include <cstdint>
#include <string>
#include <vector>

#include "error.h"

/// The file's bytes; the file is closed again whatever the outcome. Fails with
/// "Failed to open font file: open <path>: <reason>" or
/// "Failed to read font file: read <path>: <reason>", or "read font file <path>: out of memory"
/// when the bytes do not fit in memory (a file that never ends, such as /dev/zero).
Result<std::vector<uint8_t>> readFontFile(const std::string& path);
