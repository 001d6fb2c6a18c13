/*
 * Computes the larger kwVec4f operations. The point transforms differ only in where w comes from:
 * combineRows takes it from the vector, combinePoint fixes it at 1, and neither divides by the
 * resulting w. The curve methods blend all four components, while the normal and the reflection
 * test use x, y and z alone.
 */
#include <cmath>

#include "math/estimates.h"
#include "math/matrix44.h"
#include "math/vec4.h"

namespace Math {

unsigned kwVec4f::getQuadrant() const {
  // Reads the sign bit instead of comparing, so (-0, 1) gives 2 here but 0 in kwVec3f.
  return (std::signbit(x) ? 2u : 0u) + (std::signbit(y) ? 1u : 0u);
}

unsigned kwVec4f::getOctant() const {
  return (std::signbit(x) ? 4u : 0u) + (std::signbit(y) ? 2u : 0u) + (std::signbit(z) ? 1u : 0u);
}

namespace {
// At t = 1 this is a + (b - a), which rounding can move off b: in float, a = 1e8 and b = 1 give 0.
inline kwVec4f blend(const kwVec4f& a, const kwVec4f& b, float t) { return a + (b - a) * t; }

// s0 r0 + s1 r1 + s2 r2 + s3 r3 over the four columns, summed in that order.
inline kwVec4f combineRows(const kwMatrix44f& m, float s0, float s1, float s2, float s3) {
  const float (*r)[4] = m.m;
  return kwVec4f(s0 * r[0][0] + s1 * r[1][0] + s2 * r[2][0] + s3 * r[3][0],
                 s0 * r[0][1] + s1 * r[1][1] + s2 * r[2][1] + s3 * r[3][1],
                 s0 * r[0][2] + s1 * r[1][2] + s2 * r[2][2] + s3 * r[3][2],
                 s0 * r[0][3] + s1 * r[1][3] + s2 * r[2][3] + s3 * r[3][3]);
}

// s0 r0 + s1 r1 + s2 r2 + r3.
inline kwVec4f combinePoint(const kwMatrix44f& m, float s0, float s1, float s2) {
  const float (*r)[4] = m.m;
  // Row 3 is the translation: with an identity 3x3 part and row 3 = (5, 0, 0, 1), the point (1, 2,
  // 3) becomes (6, 2, 3, 1).
  return kwVec4f(s0 * r[0][0] + s1 * r[1][0] + s2 * r[2][0] + r[3][0],
                 s0 * r[0][1] + s1 * r[1][1] + s2 * r[2][1] + r[3][1],
                 s0 * r[0][2] + s1 * r[1][2] + s2 * r[2][2] + r[3][2],
                 s0 * r[0][3] + s1 * r[1][3] + s2 * r[2][3] + r[3][3]);
}
}  // namespace

void kwVec4f::lerp(float t, const kwVec4f& a, const kwVec4f& b) { *this = blend(a, b, t); }

void kwVec4f::bezierInterpolate(float t, const kwVec4f& p0, const kwVec4f& p1, const kwVec4f& p2,
                                const kwVec4f& p3) {
  const kwVec4f a = blend(p0, p1, t), b = blend(p1, p2, t), c = blend(p2, p3, t);
  *this = blend(blend(a, b, t), blend(b, c, t), t);
}

void kwVec4f::bezierDerivativeInterpolate(float t, const kwVec4f& p0, const kwVec4f& p1,
                                          const kwVec4f& p2, const kwVec4f& p3) {
  // A quadratic curve over the three control-point differences; t = 0 gives p1 - p0, which is zero
  // when those points coincide.
  const kwVec4f d0 = p1 - p0, d1 = p2 - p1, d2 = p3 - p2;
  *this = blend(blend(d0, d1, t), blend(d1, d2, t), t);
}

void kwVec4f::makeNormal(const kwVec4f& p0, const kwVec4f& p1, const kwVec4f& p2) {
  const float ax = p2.x - p1.x, ay = p2.y - p1.y, az = p2.z - p1.z;
  const float bx = p0.x - p1.x, by = p0.y - p1.y, bz = p0.z - p1.z;
  const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  // The added term keeps the argument above zero for collinear points, so the zero cross product
  // is scaled by a finite number.
  const float s = kwReciprocalSqrtRefined(nx * nx + ny * ny + nz * nz + kwMathFltMin);
  *this = kwVec4f(nx * s, ny * s, nz * s, 1.0f);
}

void kwVec4f::reflect(const kwVec4f& n, const kwVec4f& v, float factor) {
  // The test ignores w but the subtraction below does not: v.w stays as it was only when n.w is 0.
  const float d = n.dot3(v);
  if (d > 0.0f) {
    *this = v;
    return;
  }
  *this = v - n * (d * (1.0f + factor));
}

void kwVec4f::transformPoint(const kwVec4f& v, const kwMatrix44f& m) {
  *this = combineRows(m, v.x, v.y, v.z, v.w);
}

void kwVec4f::transformPointVec3(const kwVec3f& p, const kwMatrix44f& m) {
  *this = combinePoint(m, p.x, p.y, p.z);
}

void kwVec4f::transformPoint3(const kwVec4f& v, const kwMatrix44f& m) {
  *this = combinePoint(m, v.x, v.y, v.z);
}

void kwVec4f::transformVector(const kwVec4f& v, const kwMatrix44f& m) {
  // Row 3 and column 3 are never read, so translation has no effect and w passes through.
  const float (*r)[4] = m.m;
  *this = kwVec4f(v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0],
                  v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1],
                  v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2], v.w);
}

}  // namespace Math
