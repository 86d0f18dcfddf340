/*
 * Gathers a document's text in a string and passes it to the sink once 64 KiB have built up. Each
 * append may trigger a flush whose failure is not reported there but stays in `status_`, so the
 * caller learns of it from a final flush().
 */
#include "chart/canvas/document_output.h"

#include <array>
#include <charconv>
#include <cmath>
#include <span>
#include <utility>

namespace {

/// Pieces of about this size are handed on: a few writes a megabyte.
constexpr size_t kPieceSize = size_t{1} << 16;

}  // namespace

void appendNumber(std::string& text, double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  // Fixed notation of a double needs at most 309 digits before the point.
  std::array<char, 400> digits;
  const std::to_chars_result r = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                               std::chars_format::fixed, decimals);
  char* end = r.ptr;
  // Only digits after a point may be stripped: "12.500" becomes "12.5" and "3.00" becomes "3", but
  // "100" without decimals must keep its zeros.
  if (decimals > 0) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  const char* begin = digits.data();
  // A small negative value gets here: -0.001 with 2 decimals is "-0.00", then "-0", then "0".
  if (end - begin == 2 && begin[0] == '-' && begin[1] == '0') ++begin;  // "-0"
  text.append(begin, static_cast<size_t>(end - begin));
}

DocumentOutput::DocumentOutput(ByteSink sink) : sink_(std::move(sink)) {
  buffer_.reserve(kPieceSize + 512);
}

DocumentOutput& DocumentOutput::operator<<(std::string_view text) {
  buffer_ += text;
  handOnWhenFull();
  return *this;
}

void DocumentOutput::number(double value, int decimals) {
  appendNumber(buffer_, value, decimals);
  handOnWhenFull();
}

void DocumentOutput::integer(uint64_t value) {
  std::array<char, 24> digits;
  const std::to_chars_result r = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  buffer_.append(digits.data(), r.ptr);
  handOnWhenFull();
}

void DocumentOutput::handOnWhenFull() {
  if (buffer_.size() >= kPieceSize) (void)flush();  // the failure is kept for the last flush
}

Status DocumentOutput::flush() {
  if (status_ && !buffer_.empty()) {
    status_ = sink_(std::span(reinterpret_cast<const uint8_t*>(buffer_.data()), buffer_.size()));
  }
  // Bytes dropped after a failure are counted too, so size() goes on as if they had been handed
  // on.
  handedOn_ += buffer_.size();
  buffer_.clear();
  return status_;
}
