#pragma once

#include <cstdint>

#include "math/swizzle.h"
#include "math/vec4.h"

namespace Math {

// Three floats x, y, z (12 bytes, no fourth word). As a point it has an
// implied w of 1, as a direction an implied w of 0.
//
// Every operation writes its result into this and reads only its arguments,
// so this may be one of the arguments.
struct kwVec3f {
  float x, y, z;

  kwVec3f() = default;
  constexpr kwVec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  // Packed colour of (x, y, z, alpha): x, y, z clamped to 0..1 and
  // quantised; A = 255 when alpha >= 1, else the quantised max(alpha, 0).
  uint32_t packColor(unsigned format, float alpha) const;
  // Four- and three-channel formats: (R, G, B) / 255; HSV and values above 6
  // leave this unchanged.
  void unpackColor(unsigned format, uint32_t value);
  void convertColor(unsigned from, unsigned to);

  // KW_MATH_PLANAR_REGION / KW_MATH_SPATIAL_REGION by float comparison (-0
  // counts as positive).
  unsigned getQuadrant() const;
  unsigned getOctant() const;

  void lerp(float t, const kwVec3f& a, const kwVec3f& b);
  void bezierInterpolate(float t, const kwVec3f& p0, const kwVec3f& p1, const kwVec3f& p2,
                         const kwVec3f& p3);
  // One third of the derivative of the cubic curve (no factor 3).
  void bezierDerivativeInterpolate(float t, const kwVec3f& p0, const kwVec3f& p1,
                                   const kwVec3f& p2, const kwVec3f& p3);
  // The curve from p1 (t = 0) to p2 (t = 1).
  void catmullRomInterpolate(float t, const kwVec3f& p0, const kwVec3f& p1, const kwVec3f& p2,
                             const kwVec3f& p3);
  void cross(const kwVec3f& a, const kwVec3f& b);
  // A unit vector perpendicular to the unit vector v.
  void makePerpendicular(const kwVec3f& v);
  // Unit normal (p2 - p1) x (p0 - p1); collinear points give (0, 0, 0).
  void makeNormal(const kwVec3f& p0, const kwVec3f& p1, const kwVec3f& p2);
  // v unchanged when n . v > 0, else v - n (n.v)(1 + factor).
  void reflect(const kwVec3f& n, const kwVec3f& v, float factor);

  // (p, 1) x M with the projective divide: no divide when w' is exactly 1;
  // a |w'| below 5e-7 is replaced by +5e-7.
  void transformPoint(const kwVec3f& p, const kwMatrix44f& m);
  // (v, 0) x M: the 3x3 part only.
  void transformVector(const kwVec3f& v, const kwMatrix44f& m);

  float dot(const kwVec3f& o) const { return x * o.x + y * o.y + z * o.z; }
  float lengthSquared() const { return x * x + y * y + z * z; }

#define KW_VEC3F_SWIZZLE4(a, b, c, d) \
  constexpr kwVec4f a##b##c##d() const { return kwVec4f(a, b, c, d); }
  KW_SWIZZLE3_4(KW_VEC3F_SWIZZLE4)
#undef KW_VEC3F_SWIZZLE4
};

inline constexpr kwVec3f operator+(const kwVec3f& a, const kwVec3f& b) {
  return kwVec3f(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline constexpr kwVec3f operator-(const kwVec3f& a, const kwVec3f& b) {
  return kwVec3f(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline constexpr kwVec3f operator-(const kwVec3f& a) { return kwVec3f(-a.x, -a.y, -a.z); }
inline constexpr kwVec3f operator*(const kwVec3f& a, float s) {
  return kwVec3f(a.x * s, a.y * s, a.z * s);
}
inline constexpr bool operator==(const kwVec3f& a, const kwVec3f& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
// a x b.
inline constexpr kwVec3f kwCross(const kwVec3f& a, const kwVec3f& b) {
  return kwVec3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

}  // namespace Math
