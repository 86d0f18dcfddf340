#pragma once
// The text of a log from an open file: its bytes as they are, or, when they start with the gzip
// magic (1f 8b) or the zstd magic (28 b5 2f fd), the text they decompress to, whatever the
// file's name. Either way the text reaches the line reader through a ReadSource, so its buffer
// and its line rules are the same for every log.
//
// The format is decided at the first read, from the first bytes. A plain log is then read with
// the very reads the reader asks for. Compressed bytes are read in 4096-byte reads and
// decompressed straight into the reader's buffer, so memory stays at a few buffers and the
// decompressor's state whatever the log expands to. Damaged or cut compressed data is a read
// failure, after the text decompressed before it.

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "tally/log_reader.h"

struct GzipStream;
struct ZstdStream;

enum class LogEncoding { undecided, plain, gzip, zstd };

struct LogInput {
  static constexpr size_t kCompressedBufferSize = 4096;

  explicit LogInput(int fd);
  explicit LogInput(ReadSource fileSource);
  ~LogInput();
  LogInput(const LogInput&) = delete;
  LogInput& operator=(const LogInput&) = delete;

  ReadSource file;  ///< the log's bytes
  LogEncoding encoding = LogEncoding::undecided;
  bool fileEnded = false;   ///< the file has reported its end
  int deferredError = 0;    ///< a failed read behind bytes already taken, due at the next read
  std::unique_ptr<GzipStream> gzip;
  std::unique_ptr<ZstdStream> zstd;
  std::array<unsigned char, kCompressedBufferSize> compressed{};
  size_t compressedStart = 0;  ///< the compressed bytes not yet decompressed
  size_t compressedEnd = 0;
  bool betweenStreams = false;  ///< a member or frame has just ended: the file may end here
  std::string failure;          ///< damaged data: the decompressor's description
};

/// The source for the log's LogReader. The input must outlive the reader.
ReadSource logTextSource(LogInput& input);

/// What to say after "read <log>: " for the read failure with this errno value: the
/// decompressor's description of damaged data, else the system's description of the error.
std::string describeReadFailure(const LogInput& input, int error);

/// Whether this build reads zstd logs (it does when libzstd was found when it was built).
bool readsZstd();
