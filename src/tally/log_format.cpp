/*
 * Recognizes compressed data by comparing its first bytes with a table of magics, and answers two
 * questions about a format: its name for messages and the zero padding it takes after a member.
 * matchMagic reports a partial match apart from a whole one, so that a caller can fetch more bytes
 * and ask again. No state is kept between calls.
 */
#include "tally/log_format.h"

#include <array>
#include <cstring>

namespace {

struct Magic {
  LogFormat format;
  std::array<unsigned char, kLongestMagic> bytes;
  // Only this many of the `bytes` count; the zeros that fill up a shorter magic must not be
  // compared.
  size_t size;
};

constexpr Magic kMagics[] = {
    {LogFormat::gzip, {0x1F, 0x8B}, 2},
    {LogFormat::zstd, {0x28, 0xB5, 0x2F, 0xFD}, 4},
    {LogFormat::xz, {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00}, 6},
    {LogFormat::bzip2, {0x42, 0x5A, 0x68}, 3},
    {LogFormat::lz4, {0x04, 0x22, 0x4D, 0x18}, 4},
};

/// A skippable frame's magic is 50 2a 4d 18 with any value 0 to f in the low half of its
/// first byte.
constexpr std::array<unsigned char, 4> kSkippableMagic = {0x50, 0x2A, 0x4D, 0x18};

// Fewer than four bytes that all fit also give true, so the caller must check the size. A first
// byte of 5a passes, as 5a & f0 is 50.
bool skippableMatches(std::span<const unsigned char> bytes) {
  for (size_t i = 0; i < bytes.size() && i < kSkippableMagic.size(); ++i) {
    unsigned char byte = i == 0 ? bytes[i] & 0xF0 : bytes[i];
    if (byte != kSkippableMagic[i]) return false;
  }
  return true;
}

}  // namespace

const char* formatName(LogFormat format) {
  switch (format) {
    case LogFormat::plain:
      return "plain";
    case LogFormat::gzip:
      return "gzip";
    case LogFormat::zstd:
      return "zstd";
    case LogFormat::xz:
      return "xz";
    case LogFormat::bzip2:
      return "bzip2";
    case LogFormat::lz4:
      return "lz4";
  }
  return "?";
}

MagicMatch matchMagic(std::span<const unsigned char> bytes) {
  bool prefix = false;
  for (const Magic& magic : kMagics) {
    // 42 5a compares two bytes and is a prefix; 42 5a 68 compares three and is bzip2.
    size_t compared = bytes.size() < magic.size ? bytes.size() : magic.size;
    if (std::memcmp(bytes.data(), magic.bytes.data(), compared) != 0) continue;
    if (compared == magic.size) return {MagicKind::format, magic.format};
    prefix = true;
  }
  if (skippableMatches(bytes)) {
    if (bytes.size() >= kSkippableMagic.size()) return {MagicKind::skippableFrame};
    prefix = true;
  }
  // Zero bytes compare equal to every magic, so an empty range is excluded here and gives `none`.
  if (prefix && !bytes.empty()) return {MagicKind::prefix};
  return {};
}

Padding paddingAfter(LogFormat format) {
  switch (format) {
    case LogFormat::gzip:
      return Padding::zerosToEnd;
    case LogFormat::xz:
      return Padding::groupsOfFour;
    default:
      return Padding::none;
  }
}
