/*
 * Builds the counts as CSV or JSON text and delivers them in one go at the end. CountsWriter
 * appends to its kept text: the constructor writes the head, beginLog opens a log, addWindow adds
 * a row to it, and finish closes the document. finish then replays the text to standard output, or
 * has replaceFile write a temporary file and rename it. beginLog has to come before a log's
 * windows, and finish last and once, since it appends the closing brackets.
 */
#include "app/counts_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "chart/canvas/output_file.h"
#include "chart/fonts/utf8.h"
#include "file_format.h"
#include "system_error.h"

namespace {

constexpr FormatSuffix<CountsFormat> kCountsFormats[] = {{".csv", CountsFormat::csv},
                                                         {".json", CountsFormat::json}};

/// The magnitude of a 64-bit integer, as unsigned: -(-2^63) does not fit the signed type.
uint64_t magnitudeOf(int64_t value) {
  // For -2^63 the cast gives 2^63, its complement is 2^63 - 1, and adding 1 gives 2^63 without
  // signed overflow.
  return value < 0 ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
}

/// The mode a new file of the run gets: 0666 less the file-creation mask.
mode_t newFileMode() {
  // umask reports the mask only by replacing it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  (void)::umask(mask);
  return 0666 & ~mask;
}

Status failure(const std::string& name, int error) {
  return Error{"write " + name + ": " + describeSystemError(error)};
}

/// Writes the text into the open file, with the mode given, to the disk.
Status writeWhole(OutputFile& file, mode_t mode, KeptOutput& text) {
  // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly; fchmod does
  // not apply the file-creation mask.
  if (::fchmod(file.fd, mode) != 0) return failure(file.name, errno);
  BufferedOutput out{file};
  Status written = success();
  Status replayed = text.replay([&](std::string_view piece) {
    // After the first failed write the remaining pieces are skipped, and that first error is the
    // one returned.
    if (written) written = put(out, {reinterpret_cast<const uint8_t*>(piece.data()), piece.size()});
  });
  if (!written) return written;
  if (!replayed) return Error{"write " + file.name + ": " + replayed.error().text};
  if (Status flushed = flush(out); !flushed) return flushed;
  // The data must reach the disk before the caller renames the file, or a crash could leave the
  // name on incomplete contents.
  if (::fsync(file.fd) != 0) return failure(file.name, errno);
  return closeOutputFile(file);
}

/// Writes `text` to a file beside `name` (in its directory, under a hidden temporary name),
/// then renames it to `name`; on a failure the temporary file goes, and `name` is as it was.
Status replaceFile(const std::string& name, KeptOutput& text) {
  const size_t slash = name.rfind('/');
  // "out/a.csv" becomes "out/.a.csv.XXXXXX", whose X's mkostemp fills in. Staying in the same
  // directory keeps the rename within one file system, where it is atomic.
  std::string temporary = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  temporary.append(".").append(slash == std::string::npos ? name : name.substr(slash + 1));
  temporary.append(".XXXXXX");
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return failure(name, errno);

  struct stat replaced {};
  // stat follows a symbolic link, so the mode comes from the link's target, although the rename
  // replaces the link itself.
  const mode_t mode = ::stat(name.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)
                          ? replaced.st_mode & 07777
                          : newFileMode();
  OutputFile file(fd, name);  // the messages name the file replaced
  Status written = writeWhole(file, mode, text);
  if (written && ::rename(temporary.c_str(), name.c_str()) != 0) written = failure(name, errno);
  if (!written) (void)::unlink(temporary.c_str());
  return written;
}

}  // namespace

std::optional<CountsFormat> countsFormatOfName(std::string_view name) {
  if (name == "-") return CountsFormat::csv;
  return formatOfName<CountsFormat>(name, kCountsFormats);
}

std::string countsFormatSuffixes() { return suffixList<CountsFormat>(kCountsFormats); }

// The product's magnitude is made of four 32-bit limbs, most significant first, so that no
// 128-bit type is needed (32-bit systems have none).
std::string decimalProduct(int64_t a, int64_t b) {
  const uint64_t x = magnitudeOf(a);
  const uint64_t y = magnitudeOf(b);
  const uint64_t x0 = x & 0xFFFFFFFF, x1 = x >> 32, y0 = y & 0xFFFFFFFF, y1 = y >> 32;
  const uint64_t low = x0 * y0, middle1 = x1 * y0, middle2 = x0 * y1, high = x1 * y1;
  // Sums three values below 2^32, so it cannot overflow 64 bits; its upper half carries into the
  // next limbs.
  const uint64_t carry = (low >> 32) + (middle1 & 0xFFFFFFFF) + (middle2 & 0xFFFFFFFF);
  const uint64_t upper = high + (middle1 >> 32) + (middle2 >> 32) + (carry >> 32);
  std::array<uint64_t, 4> limbs{upper >> 32, upper & 0xFFFFFFFF, carry & 0xFFFFFFFF,
                                low & 0xFFFFFFFF};
  std::string digits;
  const auto isZero = [&] { return limbs == std::array<uint64_t, 4>{}; };
  // Each pass divides the whole number by ten and yields its last digit: 12 gives '2', then '1',
  // reversed on return. Running at least once makes zero come out as "0".
  do {
    uint64_t remainder = 0;
    for (uint64_t& limb : limbs) {
      // The remainder is at most 9, so the part stays below 10 * 2^32 and its quotient fits a
      // 32-bit limb again.
      const uint64_t part = (remainder << 32) | limb;
      limb = part / 10;
      remainder = part % 10;
    }
    digits += static_cast<char>('0' + remainder);
  } while (!isZero());
  // The sign goes last because the digits are still reversed; the test for "0" keeps 0 * -5 from
  // becoming "-0".
  if ((a < 0) != (b < 0) && digits != "0") digits += '-';
  return {digits.rbegin(), digits.rend()};
}

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + '"';
}

std::string jsonString(std::string_view text) {
  std::string json = "\"";
  for (const char32_t c : decodeUtf8(text)) {
    if (c == '"' || c == '\\') {
      json.append(1, '\\').append(1, static_cast<char>(c));
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\r') {
      json += "\\r";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c < 0x20) {
      std::array<char, 7> escape{};
      (void)std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(c));
      json += escape.data();
    } else {
      appendUtf8(json, c);
    }
  }
  return json + '"';
}

CountsWriter::CountsWriter(CountsFormat format, int64_t ticksPerWindow)
    : format_(format), ticksPerWindow_(ticksPerWindow), text_(SpillBuffer::kMemoryBound) {
  if (format_ == CountsFormat::csv) {
    text_.keep("log,window,start_ns,count\r\n");
  } else {
    text_.keep("{\"window_ns\": " + std::to_string(ticksPerWindow_) + ", \"logs\": [");
  }
}

void CountsWriter::beginLog(std::string_view name) {
  if (format_ == CountsFormat::csv) {
    // Quoted once here, then reused in each row of the log.
    name_ = csvField(name);
  } else {
    // The previous log's array and object stay open until the next log begins or finish is called,
    // since only then is its last window known.
    if (logs_ > 0) text_.keep("]}, ");
    text_.keep("{\"name\": " + jsonString(name) + ", \"windows\": [");
  }
  ++logs_;
  firstWindow_ = true;
}

void CountsWriter::addWindow(int64_t window, int64_t count) {
  std::string row;
  if (format_ == CountsFormat::csv) {
    row.append(name_).append(",").append(std::to_string(window)).append(",");
    // Window 3 at 1000000000 ticks starts at 3000000000. The JSON rows leave the start out; it
    // follows from window_ns in the head.
    row.append(decimalProduct(window, ticksPerWindow_));
    row.append(",").append(std::to_string(count)).append("\r\n");
  } else {
    row.append(firstWindow_ ? "[" : ", [").append(std::to_string(window)).append(", ");
    row.append(std::to_string(count)).append("]");
  }
  firstWindow_ = false;
  text_.keep(row);
}

Status CountsWriter::finish(const std::string& name, const LineSink& standardOutput) {
  // With a log open this closes its windows, the log, the list and the document; without one, only
  // the list and the document.
  if (format_ == CountsFormat::json) text_.keep(logs_ > 0 ? "]}]}\n" : "]}\n");
  // Text lost while it was being kept is reported before any output, so an existing file is not
  // replaced by a partial one.
  if (const std::optional<Error>& lost = text_.failure())
    return Error{"write " + name + ": " + lost->text};
  if (name == "-") {
    if (Status replayed = text_.replay(standardOutput); !replayed)
      return Error{"write " + name + ": " + replayed.error().text};
    return success();
  }
  return replaceFile(name, text_);
}
