#pragma once

#include <cstdint>

namespace Math {

// A colour of four bytes in canonical order: r at the lowest address, then
// g, b, a (4 bytes).
struct kwVec4uc {
  uint8_t r, g, b, a;

  kwVec4uc() = default;
  constexpr kwVec4uc(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}

  // The bytes placed as the format orders them, without arithmetic.
  uint32_t packColor(unsigned format) const;
  // Four-channel formats: (R, G, B, A); others leave this unchanged.
  void unpackColor(unsigned format, uint32_t value);
  // As unpackColor; three-channel formats set (R, G, B) and a = alpha.
  void unpackColorAlpha(unsigned format, uint32_t value, uint8_t alpha);
  // Brings the bytes from the source order into canonical order, then stores
  // the bytes of the target packing in memory order.
  void convertColor(unsigned from, unsigned to);
};

inline constexpr bool operator==(const kwVec4uc& a, const kwVec4uc& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace Math
