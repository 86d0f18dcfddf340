#pragma once
// Bounds-checked big-endian reads from a font file. Every read names its offset from the start
// of the span and yields nothing when the field does not lie wholly inside it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

using FontBytes = std::span<const uint8_t>;

/// Whether `length` bytes from `offset` lie inside the bytes; never overflows.
inline bool holds(FontBytes bytes, uint64_t offset, uint64_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

inline std::optional<uint16_t> readU16(FontBytes bytes, uint64_t offset) {
  if (!holds(bytes, offset, 2)) return std::nullopt;
  return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

inline std::optional<int16_t> readI16(FontBytes bytes, uint64_t offset) {
  std::optional<uint16_t> value = readU16(bytes, offset);
  if (!value) return std::nullopt;
  return static_cast<int16_t>(*value);  // two's complement, defined since C++20
}

inline std::optional<uint32_t> readU32(FontBytes bytes, uint64_t offset) {
  if (!holds(bytes, offset, 4)) return std::nullopt;
  return static_cast<uint32_t>(bytes[offset]) << 24 |
         static_cast<uint32_t>(bytes[offset + 1]) << 16 |
         static_cast<uint32_t>(bytes[offset + 2]) << 8 | static_cast<uint32_t>(bytes[offset + 3]);
}

/// The bytes of a table, or an empty span when the range does not lie inside.
inline FontBytes subspan(FontBytes bytes, uint64_t offset, uint64_t length) {
  if (!holds(bytes, offset, length)) return {};
  return bytes.subspan(static_cast<size_t>(offset), static_cast<size_t>(length));
}
