#pragma once

#include <cstdint>

#include "math/math_types.h"

namespace Math {

// Four floats x, y, z, w (16 bytes). As a colour: r, g, b, a in 0..1.
// Lists and hash tables keep their elements on 16-byte boundaries; the type
// itself keeps the natural float alignment so that it embeds anywhere.
//
// Every operation writes its result into this and reads only its arguments,
// so this may be one of the arguments.
struct kwVec4f {
  float x, y, z, w;

  kwVec4f() = default;
  constexpr kwVec4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  // Packed colour of (x, y, z, w), each clamped to 0..1 and quantised.
  uint32_t packColor(unsigned format) const;
  // Four-channel formats: (R, G, B, A) / 255; others leave this unchanged.
  void unpackColor(unsigned format, uint32_t value);
  // As unpackColor; three-channel formats set (R, G, B) / 255 and w = alpha.
  void unpackColorAlpha(unsigned format, uint32_t value, float alpha);
  void convertColor(unsigned from, unsigned to);

  // KW_MATH_PLANAR_REGION / KW_MATH_SPATIAL_REGION from the sign bits (so -0
  // counts as negative).
  unsigned getQuadrant() const;
  unsigned getOctant() const;

  void lerp(float t, const kwVec4f& a, const kwVec4f& b);
  void bezierInterpolate(float t, const kwVec4f& p0, const kwVec4f& p1, const kwVec4f& p2,
                         const kwVec4f& p3);
  // One third of the derivative of the cubic curve (no factor 3).
  void bezierDerivativeInterpolate(float t, const kwVec4f& p0, const kwVec4f& p1,
                                   const kwVec4f& p2, const kwVec4f& p3);
  // Unit normal of the triangle from x, y, z; w = 1. Collinear points give
  // (0, 0, 0, 1).
  void makeNormal(const kwVec4f& p0, const kwVec4f& p1, const kwVec4f& p2);
  // v unchanged when n . v > 0 (over x, y, z), else v - n (n.v)(1 + factor)
  // on all four components.
  void reflect(const kwVec4f& n, const kwVec4f& v, float factor);

  // v x M over all four components, no divide.
  void transformPoint(const kwVec4f& v, const kwMatrix44f& m);
  // (p, 1) x M, four components, no divide.
  void transformPointVec3(const kwVec3f& p, const kwMatrix44f& m);
  // (v.xyz, 1) x M, four components (v.w ignored).
  void transformPoint3(const kwVec4f& v, const kwMatrix44f& m);
  // xyz = v.xyz x 3x3 part; w = v.w.
  void transformVector(const kwVec4f& v, const kwMatrix44f& m);

  float dot3(const kwVec4f& o) const { return x * o.x + y * o.y + z * o.z; }
  float dot(const kwVec4f& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
};

inline constexpr kwVec4f operator+(const kwVec4f& a, const kwVec4f& b) {
  return kwVec4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline constexpr kwVec4f operator-(const kwVec4f& a, const kwVec4f& b) {
  return kwVec4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline constexpr kwVec4f operator-(const kwVec4f& a) { return kwVec4f(-a.x, -a.y, -a.z, -a.w); }
inline constexpr kwVec4f operator*(const kwVec4f& a, float s) {
  return kwVec4f(a.x * s, a.y * s, a.z * s, a.w * s);
}
inline constexpr bool operator==(const kwVec4f& a, const kwVec4f& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Four floats in a 16-byte slot (matrix rows of scene and effect code).
struct alignas(16) kwVec4fSlot {
  float v[4];
};

}  // namespace Math
