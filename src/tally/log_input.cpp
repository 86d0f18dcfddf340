#include "tally/log_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#include "system_error.h"
#include "tally/bzip2_stream.h"
#include "tally/gzip_stream.h"
#include "tally/lz4_stream.h"
#include "tally/xz_stream.h"
#include "tally/zstd_stream.h"

namespace {

/// The errno value that a read reports cut, damaged or trailing data with; the input's
/// failure() holds its words.
constexpr int kBadData = EBADMSG;

}  // namespace

std::unique_ptr<LogDecoder> newLogDecoder(LogFormat format, unsigned threads) {
  switch (format) {
    case LogFormat::gzip:
      return newGzipDecoder();
    case LogFormat::zstd:
      return newZstdDecoder();
    case LogFormat::xz:
      return newXzDecoder(threads);
    case LogFormat::bzip2:
      return newBzip2Decoder();
    case LogFormat::lz4:
      return newLz4Decoder();
    case LogFormat::lz4Legacy:
      return newLz4LegacyDecoder();
    case LogFormat::lzma:
      return newLzmaDecoder();
    case LogFormat::plain:
      break;
  }
  return nullptr;
}

std::string readFormatsList() {
  std::string list;
  std::string last;
  for (LogFormat format :
       {LogFormat::gzip, LogFormat::zstd, LogFormat::xz, LogFormat::bzip2, LogFormat::lz4}) {
    if (newLogDecoder(format) == nullptr) continue;
    if (!last.empty()) list += list.empty() ? last : ", " + last;
    last = formatName(format);
  }
  return list.empty() ? last : list + " and " + last;
}

LogInput::LogInput(int fd) : file_(fileDescriptorSource(fd)), fd_(fd) {}

// The lambda takes its own copy of noteFileRead. file_ is declared before noteFileRead_ and so is
// initialized first; with the two members swapped, the copy would be made from a moved-from
// function.
LogInput::LogInput(int fd, std::function<void(size_t)> noteFileRead)
    : file_([read = fileDescriptorSource(fd), noteFileRead](char* into, size_t capacity) {
        ReadOutcome outcome = read(into, capacity);
        noteFileRead(outcome.count);
        return outcome;
      }),
      fd_(fd),
      noteFileRead_(std::move(noteFileRead)) {}

// fd_ stays -1 here, so plainDescriptor never offers a descriptor and all text passes through
// read.
LogInput::LogInput(ReadSource fileSource) : file_(std::move(fileSource)) {}

LogInput::~LogInput() = default;

void LogInput::requireFormatOfName(std::string_view name) { named_ = formatNamedBy(name); }

ReadOutcome LogInput::read(char* into, size_t capacity) {
  if (failure_) return {0, fileError_ != 0 ? fileError_ : kBadData};
  if (!decided_) return readFirst(into, capacity);
  if (format_ == LogFormat::plain) return readFile(into, capacity);
  return readCompressed(into, capacity);
}

/// One read of the file, after which its end or its failure is kept and reported again.
ReadOutcome LogInput::readFile(char* into, size_t capacity) {
  if (fileError_ != 0) return {0, fileError_};
  if (fileEnded_) return {0, 0};
  ReadOutcome outcome = file_(into, capacity);
  if (outcome.count == 0) {
    fileEnded_ = outcome.error == 0;
    fileError_ = outcome.error;
    // The words are stored right here, so lookAhead and refill can just return false and their
    // callers need not call fail.
    if (fileError_ != 0) failure_ = Error{describeSystemError(fileError_)};
  }
  return outcome;
}

/// The first read: enough bytes to tell the format, then the text of that format.
ReadOutcome LogInput::readFirst(char* into, size_t capacity) {
  // Never more than the compressed buffer takes, should the bytes be compressed.
  const size_t room = std::min(capacity, compressed_.size());
  size_t count = 0;
  std::span<const unsigned char> bytes(reinterpret_cast<unsigned char*>(into), 0);
  do {
    ReadOutcome read = readFile(into + count, room - count);
    if (read.count == 0) break;
    count += read.count;
    bytes = {bytes.data(), count};
  } while (count < room && firstBytesUndecided(bytes));
  decided_ = true;

  // A log named for a format that does not begin as that format is none of its text (a read
  // that failed meanwhile is its failure).
  if (NamedStart start = named_ ? matchNamedStart(*named_, bytes) : NamedStart::matches;
      start != NamedStart::matches) {
    fail(start == NamedStart::cut ? "unexpected end of compressed data" : notOfFormatText(*named_));
    return read(into, capacity);
  }

  const MagicMatch match = matchMagic(bytes, true);
  if (match.kind == MagicKind::none || match.kind == MagicKind::prefix) {
    if (count == 0) return {0, fileError_};  // the end, or the failure
    return {count, 0};
  }
  format_ = match.kind == MagicKind::skippableFrame ? LogFormat::zstd : match.format;
  std::memcpy(compressed_.data(), into, count);
  start_ = 0;
  end_ = count;
  if (!fill(count)) return read(into, capacity);
  return readCompressed(into, capacity);
}

bool LogInput::firstBytesUndecided(std::span<const unsigned char> bytes) const {
  if (matchMagic(bytes, true).kind == MagicKind::prefix) return true;
  return named_ && matchNamedStart(*named_, bytes) == NamedStart::cut;
}

ReadOutcome LogInput::readCompressed(char* into, size_t capacity) {
  for (;;) {
    if (prefetched_) {
      if (ReadOutcome text = readPrefetched(into, capacity); text.count != 0) return text;
      continue;
    }
    if (!inMember_) {
      Next next = startNextMember();
      if (next == Next::failed) return read(into, capacity);
      if (next == Next::end) {
        // The decompressor's state (zstd's window alone may be megabytes) is given back before
        // the chart is drawn, so that the two never add up.
        decoder_.reset();
        prefetch_.reset();
        return {0, 0};
      }
      if (takePrefetchedMember()) continue;
    }
    if (pending() == 0 && !refill()) return read(into, capacity);
    std::span<const unsigned char> input(compressed_.data() + start_, pending());
    DecodeStep step = decoder_->decode(input, std::span<char>(into, capacity));
    start_ += step.consumed;
    if (step.state == DecodeState::damaged) {
      fail(std::move(step.failure));
      if (step.produced != 0) return {step.produced, 0};  // the failure comes at the next read
      return read(into, capacity);
    }
    if (step.state == DecodeState::ended) {
      inMember_ = false;
      lastFormat_ = decoderFormat_;
      zeros_ = 0;
    }
    if (step.produced != 0) return {step.produced, 0};
    if (step.state != DecodeState::ended && step.consumed == 0) {
      // No progress with room for output: only more input can help, or a field read whole.
      const bool wantsField = step.needs > pending();
      if (wantsField && !fileEnded_) {
        if (!lookAhead(step.needs)) return read(into, capacity);
        continue;
      }
      if (fileEnded_ && (pending() == 0 || wantsField)) {
        fail("unexpected end of compressed data");
      } else if (pending() != 0) {
        fail("compressed data makes no progress");
      }
      if (failure_) return read(into, capacity);
    }
  }
}

bool LogInput::takePrefetchedMember() {
  if (!MemberPrefetch::decodesAhead(decoderFormat_) || !chunkRules_ || pool_ == nullptr ||
      pool_->workers() < 2 || fd_ < 0)
    return false;
  // Tried and found wanting (a descriptor that cannot seek, a member of another format): no
  // system call for each member.
  if (prefetchTried_ && (!prefetch_ || prefetch_->format() != decoderFormat_)) return false;
  // Where the member starts in the file: the descriptor is past the bytes read, some of them
  // not used yet.
  const off_t read = ::lseek(fd_, 0, SEEK_CUR);
  if (read < 0) {
    prefetchTried_ = true;  // not a file that seeks: never one
    return false;
  }
  const uint64_t memberStart = static_cast<uint64_t>(read) - pending();
  if (!prefetchTried_) {
    prefetchTried_ = true;
    struct stat file {};
    if (::fstat(fd_, &file) != 0 || !S_ISREG(file.st_mode)) return false;
    prefetch_ = std::make_unique<MemberPrefetch>(decoderFormat_, fd_, memberStart,
                                                 static_cast<uint64_t>(file.st_size), *pool_,
                                                 *chunkRules_, runBytes_);
  }
  if (!prefetch_ || prefetch_->format() != decoderFormat_) return false;
  std::optional<MemberPrefetch::Run> run = prefetch_->take(memberStart);
  if (!run) return false;
  // Past the run's compressed bytes: those left in the buffer, then the file's.
  const uint64_t inBuffer = std::min<uint64_t>(run->compressedBytes, pending());
  if (const uint64_t beyond = run->compressedBytes - inBuffer; beyond != 0) {
    if (::lseek(fd_, static_cast<off_t>(beyond), SEEK_CUR) < 0) return false;
    start_ = end_ = 0;
    if (noteFileRead_) noteFileRead_(static_cast<size_t>(beyond));
  } else {
    start_ += static_cast<size_t>(inBuffer);
  }
  prefetched_ = std::move(run);
  inTail_ = false;
  prefetchedAt_ = 0;
  return true;
}

ReadOutcome LogInput::readPrefetched(char* into, size_t capacity) {
  MemberPrefetch::Run& run = *prefetched_;
  if (!inTail_) {
    // The head ends the line that the text before it began; the reader counts it before it
    // reads again, and then the chunk's lines follow it.
    if (prefetchedAt_ < run.head.size()) {
      const size_t count = run.head.copy(into, capacity, prefetchedAt_);
      prefetchedAt_ += count;
      return {count, 0};
    }
    inTail_ = true;
    prefetchedAt_ = 0;
    if (run.lines) resolveChunk_(*run.lines);
    run.lines.reset();
  }
  const size_t count = run.tail.copy(into, capacity, prefetchedAt_);
  prefetchedAt_ += count;
  if (prefetchedAt_ == run.tail.size()) {
    // The last member of the run has ended, as in the decoder.
    prefetched_.reset();
    inMember_ = false;
    lastFormat_ = decoderFormat_;
    zeros_ = 0;
  }
  return {count, 0};
}

LogInput::Next LogInput::startNextMember() {
  for (;;) {
    if (skipping_ > 0) {
      size_t skipped = static_cast<size_t>(std::min<uint64_t>(skipping_, pending()));
      start_ += skipped;
      skipping_ -= skipped;
      if (skipping_ == 0) continue;
      if (!refill()) return Next::failed;
      if (pending() == 0) return fail("unexpected end of compressed data");
      continue;
    }
    // Zero bytes after a member: padding, if the format's rule takes them.
    while (pending() > 0 && compressed_[start_] == 0 && lastFormat_ != LogFormat::plain) {
      ++start_;
      ++zeros_;
    }
    // The first member may be an .lzma stream, told by its whole header.
    const size_t looked = atLogStart_ ? kLzmaHeaderSize : kSkippableHeaderSize;
    if (!lookAhead(looked)) return Next::failed;
    if (pending() > 0 && compressed_[start_] == 0 && lastFormat_ != LogFormat::plain) continue;

    std::span<const unsigned char> bytes(compressed_.data() + start_, std::min(pending(), looked));
    if (zeros_ > 0) {
      Padding padding = paddingAfter(lastFormat_);
      bool takenAtEnd =
          padding == Padding::zerosToEnd || (padding == Padding::groupsOfFour && zeros_ % 4 == 0);
      bool takenBeforeMember = padding == Padding::groupsOfFour && zeros_ % 4 == 0;
      if (bytes.empty() ? !takenAtEnd : !takenBeforeMember)
        return fail("trailing garbage after compressed data");
      zeros_ = 0;
    }
    if (bytes.empty()) return Next::end;
    if (endsTheLog(lastFormat_)) return fail("trailing garbage after compressed data");

    MagicMatch match = matchMagic(bytes, atLogStart_);
    atLogStart_ = false;
    switch (match.kind) {
      case MagicKind::format:
        if (decoder_ == nullptr || decoderFormat_ != match.format) {
          decoder_ = newLogDecoder(match.format, decodeThreads_);
          decoderFormat_ = match.format;
        }
        if (decoder_ == nullptr)
          return fail(std::string(formatName(match.format)) +
                      "-compressed data, which this build cannot read");
        inMember_ = true;
        return Next::member;
      case MagicKind::skippableFrame:
        if (bytes.size() < kSkippableHeaderSize) return fail("unexpected end of compressed data");
        skipping_ = littleEndian32(bytes.data() + 4);
        start_ += kSkippableHeaderSize;
        continue;
      case MagicKind::prefix:
        return fail("unexpected end of compressed data");
      case MagicKind::none:
        return fail("trailing garbage after compressed data");
    }
  }
}

bool LogInput::lookAhead(size_t wanted) {
  if (pending() >= wanted || fileEnded_) return true;
  return fill(wanted);
}

bool LogInput::refill() {
  if (pending() != 0 || fileEnded_) return true;
  return fill(1);
}

bool LogInput::fill(size_t wanted) {
  std::memmove(compressed_.data(), compressed_.data() + start_, pending());
  end_ = pending();
  start_ = 0;
  while (end_ < compressed_.size() && !fileEnded_ && laterError_ == 0) {
    ReadOutcome read =
        file_(reinterpret_cast<char*>(compressed_.data()) + end_, compressed_.size() - end_);
    fileEnded_ = read.count == 0 && read.error == 0;
    if (read.count == 0) laterError_ = read.error;
    end_ += read.count;
  }
  if (laterError_ == 0 || pending() >= wanted) return true;
  fileError_ = laterError_;
  if (!failure_) failure_ = Error{describeSystemError(fileError_)};
  return false;
}

LogInput::Next LogInput::fail(std::string text) {
  // The first failure wins, so a later one cannot replace the words that explain it.
  if (!failure_) failure_ = Error{std::move(text)};
  return Next::failed;
}

ReadSource logTextSource(LogInput& input) {
  return [&input](char* into, size_t capacity) { return input.read(into, capacity); };
}

void attachLogInput(LogReader& reader, LogInput& input) {
  // Reads that the reader makes of the descriptor itself bypass file_ and its counting lambda, so
  // the reader needs the callback too.
  reader.noteDirectRead = input.noteFileRead_;
  reader.source = [&reader, &input](char* into, size_t capacity) {
    ReadOutcome outcome = input.read(into, capacity);
    // Set anew after every read, because the descriptor is known only once the first read has
    // found a plain log, and becomes -1 again at the end or on a failure.
    reader.directFd = input.plainDescriptor();
    return outcome;
  };
}

std::string describeReadFailure(const LogInput& input, int error) {
  // For bad data `error` is just the common kBadData, so the stored words are preferred; they tell
  // a cut log from trailing garbage.
  if (input.failure()) return input.failure()->text;
  return describeSystemError(error);
}
