#pragma once
// A vector document's text, gathered in a buffer and handed on in large pieces.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/canvas/byte_sink.h"
#include "error.h"

class DocumentOutput {
 public:
  explicit DocumentOutput(ByteSink sink);

  DocumentOutput& operator<<(std::string_view text);
  /// The number rounded to at most `decimals` decimals, without trailing zeros ("12.5", "-3",
  /// "0"); a value that is not a finite number is written as 0.
  void number(double value, int decimals);
  void integer(uint64_t value);

  /// The bytes written so far, handed on or not.
  uint64_t size() const { return handedOn_ + buffer_.size(); }

  /// Hands on what the buffer holds; the result is the first failure of the sink, after which
  /// nothing more is handed on.
  Status flush();

 private:
  void handOnWhenFull();

  ByteSink sink_;
  std::string buffer_;
  uint64_t handedOn_ = 0;
  Status status_ = success();
};

/// The number as DocumentOutput writes it, appended to the text.
void appendNumber(std::string& text, double value, int decimals);
