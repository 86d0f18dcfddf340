#include "tally/log_format.h"

#include <array>
#include <cstring>

namespace {

struct Magic {
  LogFormat format;
  std::array<unsigned char, kLongestMagic> bytes;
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
    size_t compared = bytes.size() < magic.size ? bytes.size() : magic.size;
    if (std::memcmp(bytes.data(), magic.bytes.data(), compared) != 0) continue;
    if (compared == magic.size) return {MagicKind::format, magic.format};
    prefix = true;
  }
  if (skippableMatches(bytes)) {
    if (bytes.size() >= kSkippableMagic.size()) return {MagicKind::skippableFrame};
    prefix = true;
  }
  if (prefix && !bytes.empty()) return {MagicKind::prefix};
  return {};
}

std::optional<LogFormat> formatNamedBy(std::string_view name) {
  struct Ending {
    std::string_view ending;
    LogFormat format;
  };
  constexpr Ending kEndings[] = {{".gz", LogFormat::gzip},
                                 {".zst", LogFormat::zstd},
                                 {".xz", LogFormat::xz},
                                 {".bz2", LogFormat::bzip2},
                                 {".lz4", LogFormat::lz4}};
  for (const Ending& ending : kEndings)
    if (name.ends_with(ending.ending)) return ending.format;
  return std::nullopt;
}

NamedStart matchNamedStart(LogFormat format, std::span<const unsigned char> bytes) {
  NamedStart start = NamedStart::other;
  for (const Magic& magic : kMagics) {
    if (magic.format != format) continue;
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
      return "file format not recognized";
    case LogFormat::bzip2:
      return "not a bzip2 file";
    case LogFormat::lz4:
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
