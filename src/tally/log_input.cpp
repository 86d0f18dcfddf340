#include "tally/log_input.h"

#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#include "system_error.h"
#include "tally/gzip_stream.h"
#include "tally/zstd_stream.h"

namespace {

constexpr unsigned char kGzipMagic[] = {0x1F, 0x8B};
constexpr unsigned char kZstdMagic[] = {0x28, 0xB5, 0x2F, 0xFD};

/// The errno value that a damaged stream is reported with; its text is the input's failure.
constexpr int kDamagedData = EBADMSG;

bool startsWith(const char* bytes, size_t count, std::span<const unsigned char> magic) {
  return count >= magic.size() && std::memcmp(bytes, magic.data(), magic.size()) == 0;
}

/// Whether the bytes so far are the start of a magic that needs more bytes to be told.
bool mayBecomeMagic(const char* bytes, size_t count, std::span<const unsigned char> magic) {
  return count < magic.size() && std::memcmp(bytes, magic.data(), count) == 0;
}

LogEncoding encodingOf(const char* bytes, size_t count) {
  if (startsWith(bytes, count, kGzipMagic)) return LogEncoding::gzip;
  if (readsZstd() && startsWith(bytes, count, kZstdMagic)) return LogEncoding::zstd;
  return LogEncoding::plain;
}

bool undecided(const char* bytes, size_t count) {
  return mayBecomeMagic(bytes, count, kGzipMagic) ||
         (readsZstd() && mayBecomeMagic(bytes, count, kZstdMagic));
}

/// One read of the file, after which a deferred failure or the end is kept and reported again.
ReadOutcome readFile(LogInput& input, char* into, size_t capacity) {
  if (input.deferredError != 0) return {0, input.deferredError};
  if (input.fileEnded) return {0, 0};
  ReadOutcome outcome = input.file(into, capacity);
  if (outcome.count == 0) {
    input.fileEnded = outcome.error == 0;
    input.deferredError = outcome.error;
  }
  return outcome;
}

DecodeStep decode(LogInput& input, std::span<char> output) {
  std::span<const unsigned char> pending(input.compressed.data() + input.compressedStart,
                                         input.compressedEnd - input.compressedStart);
  if (input.encoding == LogEncoding::zstd) return decompressZstd(*input.zstd, pending, output);
  return inflateGzip(*input.gzip, pending, output);
}

ReadOutcome damaged(LogInput& input, std::string failure) {
  input.failure = failure.empty() ? "invalid compressed data" : std::move(failure);
  input.deferredError = kDamagedData;
  return {0, kDamagedData};
}

/// The end of the last member or frame: the decompressor's state (zstd's window alone is up to
/// 8 MiB) is given back before the chart is drawn, so that the two never add up.
ReadOutcome endOfStreams(LogInput& input, ReadOutcome end) {
  input.gzip.reset();
  input.zstd.reset();
  return end;
}

ReadOutcome readCompressed(LogInput& input, char* into, size_t capacity) {
  if (!input.failure.empty()) return {0, kDamagedData};
  for (;;) {
    if (input.compressedStart == input.compressedEnd) {
      if (input.betweenStreams && (input.fileEnded || input.deferredError != 0))
        return endOfStreams(input, readFile(input, into, capacity));
      ReadOutcome read = readFile(input, reinterpret_cast<char*>(input.compressed.data()),
                                  input.compressed.size());
      if (read.count == 0 && read.error != 0) return read;
      input.compressedStart = 0;
      input.compressedEnd = read.count;
      if (read.count == 0 && input.betweenStreams) return endOfStreams(input, read);
    }
    DecodeStep step = decode(input, std::span<char>(into, capacity));
    input.compressedStart += step.consumed;
    if (step.state == DecodeState::ended) {
      input.betweenStreams = true;
    } else if (step.consumed != 0 || step.produced != 0) {
      input.betweenStreams = false;
    }
    if (step.state == DecodeState::damaged) {
      ReadOutcome failed = damaged(input, std::move(step.failure));
      if (step.produced != 0) return {step.produced, 0};  // the failure comes at the next read
      return failed;
    }
    if (step.produced != 0) return {step.produced, 0};
    bool inputLeft = input.compressedStart != input.compressedEnd;
    if (step.consumed == 0 && step.state != DecodeState::ended) {
      // No progress with room for output: only more input can help, and there is none.
      if (!inputLeft && input.fileEnded) return damaged(input, "unexpected end of compressed data");
      if (inputLeft) return damaged(input, "compressed data makes no progress");
    }
  }
}

/// The first read: enough bytes to tell the format, then the text of that format.
ReadOutcome readFirst(LogInput& input, char* into, size_t capacity) {
  size_t count = 0;
  do {
    ReadOutcome read = readFile(input, into + count, capacity - count);
    if (read.count == 0) break;
    count += read.count;
  } while (count < capacity && undecided(into, count));

  input.encoding = encodingOf(into, count);
  if (input.encoding == LogEncoding::plain) {
    if (count == 0) return readFile(input, into, capacity);  // the end, or the failure
    return {count, 0};
  }
  // The bytes read so far are compressed: they move to the compressed buffer, which the
  // reader's buffer, of the same size, cannot overfill.
  std::memcpy(input.compressed.data(), into, count);
  input.compressedEnd = count;
  if (input.encoding == LogEncoding::gzip) input.gzip = std::make_unique<GzipStream>();
  if (input.encoding == LogEncoding::zstd) input.zstd = std::make_unique<ZstdStream>();
  return readCompressed(input, into, capacity);
}

}  // namespace

LogInput::LogInput(int fd) : file(fileDescriptorSource(fd)) {}

LogInput::LogInput(ReadSource fileSource) : file(std::move(fileSource)) {}

LogInput::~LogInput() = default;

ReadSource logTextSource(LogInput& input) {
  return [&input](char* into, size_t capacity) -> ReadOutcome {
    switch (input.encoding) {
      case LogEncoding::undecided: return readFirst(input, into, capacity);
      case LogEncoding::plain: return readFile(input, into, capacity);
      default: return readCompressed(input, into, capacity);
    }
  };
}

std::string describeReadFailure(const LogInput& input, int error) {
  if (error == kDamagedData && !input.failure.empty()) return input.failure;
  return describeSystemError(error);
}

bool readsZstd() { return PPM_HAVE_ZSTD != 0; }
