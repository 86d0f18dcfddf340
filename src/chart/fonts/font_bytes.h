#pragma once
// Bounds-checked big-endian reads from a font file, the only ones the fonts layer makes. Every
// read names its offset from the start of the span and yields nothing when the field does not
// lie wholly inside it; a cursor reads fields one after another for data laid out in sequence.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

using FontBytes = std::span<const uint8_t>;

/// A byte range of the font file (offset and length from the start of the file).
struct TableSpan {
  uint32_t offset = 0;
  uint32_t length = 0;
};

/// Whether `length` bytes from `offset` lie inside the bytes; never overflows.
inline bool holds(FontBytes bytes, uint64_t offset, uint64_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

/// The byte at an offset that `holds` has admitted: an offset inside the span fits `size_t`,
/// also where that is 32 bits wide.
inline uint8_t byteAt(FontBytes bytes, uint64_t offset) {
  return bytes[static_cast<size_t>(offset)];
}

inline bool holds(FontBytes file, TableSpan table) {
  return holds(file, table.offset, table.length);
}

inline std::optional<uint8_t> readU8(FontBytes bytes, uint64_t offset) {
  if (!holds(bytes, offset, 1)) return std::nullopt;
  return byteAt(bytes, offset);
}

inline std::optional<int8_t> readI8(FontBytes bytes, uint64_t offset) {
  std::optional<uint8_t> value = readU8(bytes, offset);
  if (!value) return std::nullopt;
  return static_cast<int8_t>(*value);  // two's complement, defined since C++20
}

inline std::optional<uint16_t> readU16(FontBytes bytes, uint64_t offset) {
  if (!holds(bytes, offset, 2)) return std::nullopt;
  return static_cast<uint16_t>(byteAt(bytes, offset) << 8 | byteAt(bytes, offset + 1));
}

inline std::optional<int16_t> readI16(FontBytes bytes, uint64_t offset) {
  std::optional<uint16_t> value = readU16(bytes, offset);
  if (!value) return std::nullopt;
  return static_cast<int16_t>(*value);
}

inline std::optional<uint32_t> readU32(FontBytes bytes, uint64_t offset) {
  if (!holds(bytes, offset, 4)) return std::nullopt;
  return static_cast<uint32_t>(byteAt(bytes, offset)) << 24 |
         static_cast<uint32_t>(byteAt(bytes, offset + 1)) << 16 |
         static_cast<uint32_t>(byteAt(bytes, offset + 2)) << 8 |
         static_cast<uint32_t>(byteAt(bytes, offset + 3));
}

/// The bytes of a table, or an empty span when it does not lie inside the file.
inline FontBytes tableBytes(FontBytes file, TableSpan table) {
  if (!holds(file, table)) return {};
  return file.subspan(table.offset, table.length);
}

/// `count` big-endian fields of 16 or 32 bits, `stride` bytes apart from `offset`: the sorted
/// keys of a table's records as a random-access range, for the standard bisections. A field
/// that does not lie inside the bytes reads as 0.
template <class T>
struct FieldArray {
  static_assert(std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>);

  FontBytes bytes;
  uint64_t offset = 0;
  uint64_t stride = 0;
  uint32_t count = 0;

  T operator[](int64_t index) const {
    uint64_t at = offset + stride * static_cast<uint64_t>(index);
    if constexpr (std::is_same_v<T, uint16_t>) {
      return readU16(bytes, at).value_or(0);
    } else {
      return readU32(bytes, at).value_or(0);
    }
  }

  /// The position of a field; reading it reads the font.
  struct Iterator {
    using value_type = T;
    using difference_type = int64_t;
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;

    const FieldArray* fields = nullptr;
    int64_t index = 0;

    T operator*() const { return (*fields)[index]; }
    T operator[](int64_t n) const { return (*fields)[index + n]; }
    Iterator& operator++() { return *this += 1; }
    Iterator& operator--() { return *this -= 1; }
    Iterator operator++(int) { return std::exchange(*this, *this + 1); }
    Iterator operator--(int) { return std::exchange(*this, *this - 1); }
    Iterator& operator+=(int64_t n) {
      index += n;
      return *this;
    }
    Iterator& operator-=(int64_t n) { return *this += -n; }
    friend Iterator operator+(Iterator i, int64_t n) { return i += n; }
    friend Iterator operator+(int64_t n, Iterator i) { return i += n; }
    friend Iterator operator-(Iterator i, int64_t n) { return i -= n; }
    friend int64_t operator-(Iterator a, Iterator b) { return a.index - b.index; }
    friend bool operator==(Iterator a, Iterator b) { return a.index == b.index; }
    friend auto operator<=>(Iterator a, Iterator b) { return a.index <=> b.index; }
  };

  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, count}; }
};

/// Reads fields in sequence from `position`. A read past the end yields 0, sets `overrun` and
/// moves to the end, so that a parse can read a group of fields and check once.
struct FontCursor {
  FontBytes bytes;
  uint64_t position = 0;
  bool overrun = false;

  uint8_t u8() { return next(readU8(bytes, position), 1); }
  int8_t i8() { return next(readI8(bytes, position), 1); }
  uint16_t u16() { return next(readU16(bytes, position), 2); }
  int16_t i16() { return next(readI16(bytes, position), 2); }

  void skip(uint64_t length) {
    if (holds(bytes, position, length)) {
      position += length;
    } else {
      overrun = true;
      position = bytes.size();
    }
  }

 private:
  template <class T>
  T next(std::optional<T> value, uint64_t size) {
    skip(size);
    return value.value_or(0);
  }
};
