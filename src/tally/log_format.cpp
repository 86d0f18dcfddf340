#include "tally/log_format.h"

#include <algorithm>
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
    {LogFormat::lz4Legacy, {0x02, 0x21, 0x4C, 0x18}, 4},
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

/// Whether the bytes begin with the magic (`matches`), end inside it (`cut`), or neither.
NamedStart compareWithMagic(const Magic& magic, std::span<const unsigned char> bytes) {
  size_t compared = bytes.size() < magic.size ? bytes.size() : magic.size;
  if (compared != 0 && std::memcmp(bytes.data(), magic.bytes.data(), compared) != 0)
    return NamedStart::other;
  return compared == magic.size ? NamedStart::matches : NamedStart::cut;
}

/// Whether a magic of `magicFormat` begins a log named for `named`: lz4 names both kinds of
/// frame.
bool namedFor(LogFormat magicFormat, LogFormat named) {
  return magicFormat == named || (named == LogFormat::lz4 && magicFormat == LogFormat::lz4Legacy);
}

/// Whether the first bytes of a dictionary size (little-endian, up to four) begin one that the
/// xz tool takes: all ones, 2^n or 2^n + 2^(n-1).
bool beginsLzmaDictionarySize(std::span<const unsigned char> bytes) {
  auto agrees = [&bytes](uint64_t size) {
    for (size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] != static_cast<unsigned char>(size >> (8 * i))) return false;
    return true;
  };
  if (agrees(UINT32_MAX)) return true;
  for (unsigned n = 0; n < 32; ++n) {
    const uint64_t power = uint64_t{1} << n;
    if (agrees(power) || (n > 0 && agrees(power + power / 2))) return true;
  }
  return false;
}

/// Whether the first bytes of a text size (little-endian, up to eight) begin one that the xz
/// tool takes: all ones (not known), or at most 2^38.
bool beginsLzmaTextSize(std::span<const unsigned char> bytes) {
  bool allOnes = true;
  for (unsigned char byte : bytes) allOnes = allOnes && byte == 0xFF;
  if (allOnes) return true;
  constexpr size_t kTopByte = 4;  // 2^38 is 0x40 in the fifth byte
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > kTopByte && bytes[i] != 0) return false;
    if (i == kTopByte && bytes[i] > 0x40) return false;
    if (i == kTopByte && bytes[i] == 0x40) {
      for (size_t j = 0; j < kTopByte; ++j)
        if (bytes[j] != 0) return false;
    }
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
    case LogFormat::lzma:
      return "lzma";
    case LogFormat::bzip2:
      return "bzip2";
    case LogFormat::lz4:
    case LogFormat::lz4Legacy:
      return "lz4";
  }
  return "?";
}

NamedStart matchLzmaHeader(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return NamedStart::cut;
  // The properties byte is (pb * 5 + lp) * 9 + lc, with pb at most 4, and liblzma takes lc + lp
  // up to 4 only.
  const unsigned properties = bytes[0];
  if (properties > (4 * 5 + 4) * 9 + 8 || properties % 9 + properties / 9 % 5 > 4)
    return NamedStart::other;
  if (!beginsLzmaDictionarySize(bytes.subspan(1, std::min<size_t>(bytes.size() - 1, 4))))
    return NamedStart::other;
  if (bytes.size() > 5 &&
      !beginsLzmaTextSize(bytes.subspan(5, std::min<size_t>(bytes.size() - 5, 8))))
    return NamedStart::other;
  return bytes.size() >= kLzmaHeaderSize ? NamedStart::matches : NamedStart::cut;
}

MagicMatch matchMagic(std::span<const unsigned char> bytes, bool logStart) {
  bool prefix = false;
  for (const Magic& magic : kMagics) {
    const NamedStart start = compareWithMagic(magic, bytes);
    if (start == NamedStart::matches) return {MagicKind::format, magic.format};
    prefix = prefix || start == NamedStart::cut;
  }
  if (skippableMatches(bytes)) {
    if (bytes.size() >= kSkippableMagic.size()) return {MagicKind::skippableFrame};
    prefix = true;
  }
  if (logStart && !bytes.empty()) {
    NamedStart lzma = matchLzmaHeader(bytes);
    if (lzma == NamedStart::matches) return {MagicKind::format, LogFormat::lzma};
    prefix = prefix || lzma == NamedStart::cut;
  }
  if (prefix && !bytes.empty()) return {MagicKind::prefix};
  return {};
}

std::optional<LogFormat> formatNamedBy(std::string_view name) {
  struct Ending {
    std::string_view ending;
    LogFormat format;
  };
  constexpr Ending kEndings[] = {{".gz", LogFormat::gzip},   {".zst", LogFormat::zstd},
                                 {".xz", LogFormat::xz},     {".lzma", LogFormat::lzma},
                                 {".bz2", LogFormat::bzip2}, {".lz4", LogFormat::lz4}};
  for (const Ending& ending : kEndings)
    if (name.ends_with(ending.ending)) return ending.format;
  return std::nullopt;
}

NamedStart matchNamedStart(LogFormat format, std::span<const unsigned char> bytes) {
  if (format == LogFormat::lzma) return matchLzmaHeader(bytes);
  NamedStart start = NamedStart::other;
  for (const Magic& magic : kMagics) {
    if (!namedFor(magic.format, format)) continue;
    NamedStart compared = compareWithMagic(magic, bytes);
    if (compared == NamedStart::matches) return compared;
    if (compared == NamedStart::cut) start = compared;
  }
  // The zstd and lz4 tools skip a skippable frame wherever it stands, the first bytes included.
  if ((format == LogFormat::zstd || format == LogFormat::lz4) && skippableMatches(bytes))
    return bytes.size() >= kSkippableMagic.size() ? NamedStart::matches : NamedStart::cut;
  return start;
}

const char* notOfFormatText(LogFormat format) {
  switch (format) {
    case LogFormat::gzip:
      return "not in gzip format";
    case LogFormat::zstd:
      return "unsupported format";
    case LogFormat::xz:
    case LogFormat::lzma:
      return "file format not recognized";
    case LogFormat::bzip2:
      return "not a bzip2 file";
    case LogFormat::lz4:
    case LogFormat::lz4Legacy:
      return "unrecognized header";
    case LogFormat::plain:
      break;
  }
  return "not compressed";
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

bool endsTheLog(LogFormat format) { return format == LogFormat::lzma; }
