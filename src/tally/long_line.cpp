#include "tally/long_line.h"

#include <cstring>
#include <string>

#include "tally/decimal_digits.h"

// Implementation notes. The rules are those of `classifyLineInFull` (trimming, then the first
// field up to the first comma), taken a byte at a time where a byte can change the outcome:
// - Trimming at the start removes single-byte controls and the pairs 0xC2 0x80-0x9F; a 0xC2
//   that ends a piece waits for the next piece's first byte.
// - The trimmed line's end matters only for a bad tick's report, and lies past the comma, which
//   trimming keeps. Scanning forward, the end is after the last byte that is no control, except
//   that a 0x80-0x9F right after a 0xC2 makes the pair a control, so that the end goes back to
//   where it was before that 0xC2 (a 0xC2 can only lead a pair, never be inside one, so the
//   pairs that a forward scan finds are those that trimming from the end finds).

Status LongLine::add(std::string_view piece) {
  Status taken = take(piece);
  if (!taken) reset();
  return taken;
}

Result<LineOutcome> LongLine::finish(std::string_view lastPiece, const LineSink& out) {
  Status taken = take(lastPiece);
  if (taken && phase_ == Phase::held) taken = report(out);
  // Without a comma, the line is ignored.
  LineOutcome outcome = phase_ == Phase::decided ? outcome_ : LineOutcome{LineKind::ignored};
  reset();
  if (!taken) return taken.error();
  return outcome;
}

void LongLine::reset() {
  phase_ = Phase::leading;
  pendingC1Lead_ = false;
  outcome_ = {};
  fieldLength_ = 0;
  mayBeRestart_ = mayBeTick_ = true;
  negative_ = digitSeen_ = false;
  significantDigits_ = 0;
  magnitude_ = 0;
  held_.clear();
  keptEnd_ = keptEndBeforeLast_ = 0;
  lastByte_ = 0;
}

Status LongLine::take(std::string_view bytes) {
  if (pendingC1Lead_ && !bytes.empty()) {
    // The 0xC2 that ended the last piece, taken with the byte after it.
    pendingC1Lead_ = false;
    const char pair[2] = {static_cast<char>(kC1Lead), bytes[0]};
    if (Status taken = take(std::string_view(pair, 2)); !taken) return taken;
    bytes.remove_prefix(1);
  }
  if (phase_ == Phase::leading) bytes = skipLeading(bytes);
  if (phase_ == Phase::field) {
    std::string_view rest;
    if (Status taken = takeField(bytes, rest); !taken) return taken;
    bytes = rest;
  }
  if (phase_ == Phase::held && !bytes.empty()) {
    followKeptEnd(bytes);
    return held_.append(bytes);
  }
  return success();
}

std::string_view LongLine::skipLeading(std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    if (isSingleByteControl(byte)) {
      ++at;
      continue;
    }
    if (byte == kC1Lead) {
      if (at + 1 == bytes.size()) {
        pendingC1Lead_ = true;
        return {};
      }
      if (isC1Continuation(static_cast<unsigned char>(bytes[at + 1]))) {
        at += 2;
        continue;
      }
    }
    phase_ = Phase::field;
    return bytes.substr(at);
  }
  return {};
}

Status LongLine::takeField(std::string_view bytes, std::string_view& rest) {
  size_t at = 0;
  // Byte by byte while the field may be a restart or a tick; past that, only its end matters.
  while (at < bytes.size() && bytes[at] != ',' && (mayBeRestart_ || mayBeTick_))
    addFieldByte(static_cast<unsigned char>(bytes[at++]));
  if (at < bytes.size() && bytes[at] != ',') {
    const void* comma = std::memchr(bytes.data() + at, ',', bytes.size() - at);
    size_t end = comma != nullptr
                     ? static_cast<size_t>(static_cast<const char*>(comma) - bytes.data())
                     : bytes.size();
    fieldLength_ += end - at;
    at = end;
  }
  if (reportsWanted_) {
    if (Status kept = held_.append(bytes.substr(0, at)); !kept) return kept;
  }
  rest = {};
  if (at == bytes.size()) return success();
  decide();
  rest = bytes.substr(at);
  return success();
}

void LongLine::addFieldByte(unsigned char byte) {
  if (mayBeRestart_)
    mayBeRestart_ = fieldLength_ < kRestartWord.size() &&
                    byte == static_cast<unsigned char>(kRestartWord[fieldLength_]);
  if (mayBeTick_) {
    if (fieldLength_ == 0 && (byte == '+' || byte == '-')) {
      negative_ = byte == '-';
    } else if (byte < '0' || byte > '9') {
      mayBeTick_ = false;
    } else {
      digitSeen_ = true;
      // Leading zeros add nothing; past them, a number of more than 19 digits cannot fit.
      if (significantDigits_ > 0 || byte != '0') {
        if (++significantDigits_ > decimal_digits::kMaxSignificant)
          mayBeTick_ = false;
        else
          magnitude_ = magnitude_ * 10 + (byte - '0');
      }
    }
  }
  ++fieldLength_;
}

void LongLine::decide() {
  constexpr uint64_t kLargestPositive = uint64_t{INT64_MAX};
  phase_ = Phase::decided;
  if (mayBeRestart_ && fieldLength_ == kRestartWord.size()) {
    outcome_ = {LineKind::restart};
  } else if (mayBeTick_ && digitSeen_ && magnitude_ <= kLargestPositive + (negative_ ? 1 : 0)) {
    // Negating in unsigned arithmetic reaches -2^63 without overflow.
    outcome_ = {LineKind::record,
                static_cast<int64_t>(negative_ ? uint64_t{0} - magnitude_ : magnitude_)};
  } else {
    outcome_ = {LineKind::ignored};
    if (reportsWanted_) phase_ = Phase::held;
  }
  if (phase_ == Phase::decided) held_.clear();
}

void LongLine::followKeptEnd(std::string_view bytes) {
  const uint64_t offset = held_.size();
  auto last = static_cast<unsigned char>(bytes.back());
  // The common case: the piece ends in a byte that trimming keeps, whatever came before it.
  if ((last >= 0x20 && last < 0x7F) || (last >= 0xA0 && last != kC1Lead)) {
    keptEnd_ = offset + bytes.size();
    lastByte_ = last;
    return;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (isSingleByteControl(byte)) {
      // trimmed if nothing but controls follow
    } else if (isC1Continuation(byte) && lastByte_ == kC1Lead) {
      keptEnd_ = keptEndBeforeLast_;
    } else {
      keptEndBeforeLast_ = keptEnd_;
      keptEnd_ = offset + i + 1;
    }
    lastByte_ = byte;
  }
}

Status LongLine::report(const LineSink& out) {
  if (!out) return success();
  if (held_.isInMemory()) {
    std::string_view trimmed = held_.inMemory().substr(0, static_cast<size_t>(keptEnd_));
    reportBadTick(trimmed.substr(0, static_cast<size_t>(fieldLength_)), trimmed, out);
    return success();
  }
  // Too long to be copied into one text: the report in pieces, as the file gives them back.
  out(kBadTickOpening);
  if (Status sent = held_.visit(0, fieldLength_, out); !sent) return sent;
  out(kBadTickBetween);
  if (Status sent = held_.visit(0, keptEnd_, out); !sent) return sent;
  out(kBadTickClosing);
  return success();
}
