#pragma once

#include <cstdint>

namespace Math {

// Four 32-bit signed ints x, y, z, w: integer shader constants. No
// operations of its own.
struct kwVec4i {
  int32_t x, y, z, w;

  kwVec4i() = default;
  constexpr kwVec4i(int32_t x_, int32_t y_, int32_t z_, int32_t w_) : x(x_), y(y_), z(z_), w(w_) {}
};

inline constexpr bool operator==(const kwVec4i& a, const kwVec4i& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace Math
