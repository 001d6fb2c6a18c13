/*
 * Provides a two-float vector with basic arithmetic and constexpr accessors that build kwVec3f and
 * kwVec4f values from its components, which is why vec3.h, itself built on vec4.h, comes first.
 */
#pragma once

#include "math/swizzle.h"
#include "math/vec3.h"

namespace Math {

// Two floats x, y (8 bytes).
struct kwVec2f {
  float x, y;

  kwVec2f() = default;
  constexpr kwVec2f(float x_, float y_) : x(x_), y(y_) {}

  // KW_MATH_PLANAR_REGION by float comparison (-0 counts as positive).
  unsigned getQuadrant() const { return (x < 0.0f ? 2u : 0u) + (y < 0.0f ? 1u : 0u); }

  float dot(const kwVec2f& o) const { return x * o.x + y * o.y; }

// Each letter is used twice, pasted into the method name and passed as the component, so on (1, 2)
// xyx() returns (1, 2, 1).
#define KW_VEC2F_SWIZZLE3(a, b, c) \
  constexpr kwVec3f a##b##c() const { return kwVec3f(a, b, c); }
  KW_SWIZZLE2_3(KW_VEC2F_SWIZZLE3)
#undef KW_VEC2F_SWIZZLE3
#define KW_VEC2F_SWIZZLE4(a, b, c, d) \
  constexpr kwVec4f a##b##c##d() const { return kwVec4f(a, b, c, d); }
  KW_SWIZZLE2_4(KW_VEC2F_SWIZZLE4)
#undef KW_VEC2F_SWIZZLE4
};

inline constexpr kwVec2f operator+(const kwVec2f& a, const kwVec2f& b) {
  return kwVec2f(a.x + b.x, a.y + b.y);
}
inline constexpr kwVec2f operator-(const kwVec2f& a, const kwVec2f& b) {
  return kwVec2f(a.x - b.x, a.y - b.y);
}
inline constexpr kwVec2f operator*(const kwVec2f& a, float s) { return kwVec2f(a.x * s, a.y * s); }
// Exact comparison without a tolerance: -0 equals 0, and a NaN component makes a vector unequal
// even to itself.
inline constexpr bool operator==(const kwVec2f& a, const kwVec2f& b) {
  return a.x == b.x && a.y == b.y;
}

}  // namespace Math
