#pragma once
// The compressed formats a log may come in. Each member, stream or frame of a compressed log is
// told by the magic bytes that begin it, so members of different formats may follow one
// another (`cat a.gz b.zst`). The .lzma format has no magic: a log that begins with a header
// that the xz tool takes for one is read as .lzma, one stream that ends the log.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

enum class LogFormat {
  plain,
  gzip,
  zstd,
  xz,
  lzma,  ///< liblzma's "alone" format, of the old LZMA Utils
  bzip2,
  lz4,
  lz4Legacy,  ///< lz4's legacy frames (`lz4 -l`), blocks of 8 MiB without a frame header
};

/// The format's name as the messages give it ("zstd"; both kinds of lz4 frame are "lz4").
const char* formatName(LogFormat format);

/// The longest magic (xz's six bytes), and the header of a skippable frame: its four-byte magic
/// and the four-byte little-endian length of the bytes it holds.
inline constexpr size_t kLongestMagic = 6;
inline constexpr size_t kSkippableHeaderSize = 8;

/// The little-endian 32-bit field at `bytes`: a skippable frame's length, a gzip member's CRC
/// and length.
inline uint32_t littleEndian32(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

/// How bytes begin against one format's magic (or header).
enum class NamedStart {
  matches,  ///< the bytes begin with the format's magic (for zstd and lz4: or a skippable frame's)
  cut,      ///< the bytes end inside that magic (no bytes at all included)
  other,    ///< the bytes begin otherwise
};

enum class MagicKind {
  format,          ///< the whole magic of `format`
  skippableFrame,  ///< the magic of a skippable frame (zstd's and lz4's, 50-5f 2a 4d 18)
  prefix,          ///< too few bytes to tell, and they begin some magic
  none,            ///< no magic
};

struct MagicMatch {
  MagicKind kind = MagicKind::none;
  LogFormat format = LogFormat::plain;
};

/// What the bytes begin with. At the start of the log (`logStart`) an .lzma header too: the
/// xz tool looks for one only there.
MagicMatch matchMagic(std::span<const unsigned char> bytes, bool logStart = false);

/// The header of an .lzma stream: a properties byte, the dictionary size and the size of the
/// text (little-endian, all ones when not known).
inline constexpr size_t kLzmaHeaderSize = 13;

/// Whether the bytes begin with a header that the xz tool takes for an .lzma stream's: the
/// properties byte valid (lc + lp at most 4), the dictionary 2^n or 2^n + 2^(n-1) bytes (or
/// all ones), the size unknown or at most 256 GiB. `cut`: they end before the header does,
/// and may yet be one.
NamedStart matchLzmaHeader(std::span<const unsigned char> bytes);

/// The format that a log's name announces by its ending (".gz", ".zst", ".xz", ".lzma", ".bz2",
/// ".lz4"), or none: the log is then told by its magic alone.
std::optional<LogFormat> formatNamedBy(std::string_view name);

/// How the first bytes of a log named for `format` begin.
NamedStart matchNamedStart(LogFormat format, std::span<const unsigned char> bytes);

/// What the format's own tool says of a file of its name that is not of its format, in lower
/// case: "not in gzip format".
const char* notOfFormatText(LogFormat format);

/// The zero bytes that the format's own decompressor accepts after a complete member.
enum class Padding {
  none,          ///< zero bytes are trailing garbage
  zerosToEnd,    ///< any number of zero bytes up to the end of the file (gzip: tape padding)
  groupsOfFour,  ///< zero bytes in a multiple of four, then the end or another member (xz)
};

Padding paddingAfter(LogFormat format);

/// Whether a member of the format must be the last of the log, as its own tool reads it (.lzma:
/// one stream, nothing after it).
bool endsTheLog(LogFormat format);
