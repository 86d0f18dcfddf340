#pragma once

#include <cstdint>

/// Red, green, blue and alpha, 8 bits each, premultiplied (no component above alpha).
struct Colour {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Colour&, const Colour&) = default;
};

inline constexpr Colour kBlack{0, 0, 0, 255};
inline constexpr Colour kWhite{255, 255, 255, 255};
