/*
 * Computes the larger kwVec3f operations: region indices, curve points, normals, reflection and
 * row-vector matrix transforms. Each result is built from the arguments first and stored to this
 * in one assignment, so an argument that is this object is read in full before it changes. The
 * lerp and Bezier methods share blend, and both cross-product users go through kwCross.
 */
#include <cmath>

#include "math/matrix44.h"
#include "math/vec3.h"

namespace Math {

unsigned kwVec3f::getQuadrant() const { return (x < 0.0f ? 2u : 0u) + (y < 0.0f ? 1u : 0u); }

// The signs of x, y and z fill bits 2, 1 and 0: (-1, 2, -3) gives 4 + 1 = 5.
unsigned kwVec3f::getOctant() const {
  return (x < 0.0f ? 4u : 0u) + (y < 0.0f ? 2u : 0u) + (z < 0.0f ? 1u : 0u);
}

namespace {
// One blend step: a + (b - a) t.
inline kwVec3f blend(const kwVec3f& a, const kwVec3f& b, float t) { return a + (b - a) * t; }
}  // namespace

void kwVec3f::lerp(float t, const kwVec3f& a, const kwVec3f& b) { *this = blend(a, b, t); }

void kwVec3f::bezierInterpolate(float t, const kwVec3f& p0, const kwVec3f& p1, const kwVec3f& p2,
                                const kwVec3f& p3) {
  // Repeated blending takes four points to three, two and one; t = 0 gives p0.
  const kwVec3f a = blend(p0, p1, t), b = blend(p1, p2, t), c = blend(p2, p3, t);
  *this = blend(blend(a, b, t), blend(b, c, t), t);
}

void kwVec3f::bezierDerivativeInterpolate(float t, const kwVec3f& p0, const kwVec3f& p1,
                                          const kwVec3f& p2, const kwVec3f& p3) {
  const kwVec3f d0 = p1 - p0, d1 = p2 - p1, d2 = p3 - p2;
  *this = blend(blend(d0, d1, t), blend(d1, d2, t), t);
}

void kwVec3f::catmullRomInterpolate(float t, const kwVec3f& p0, const kwVec3f& p1,
                                    const kwVec3f& p2, const kwVec3f& p3) {
  // The weights sum to 2 for every t, hence the final 0.5. At t = 0.5 they are -0.125, 1.125,
  // 1.125 and -0.125.
  const float t2 = t * t, t3 = t2 * t;
  const float w0 = 2.0f * t2 - t3 - t;
  const float w1 = 3.0f * t3 - 5.0f * t2 + 2.0f;
  const float w2 = 4.0f * t2 - 3.0f * t3 + t;
  const float w3 = t3 - t2;
  *this = (p0 * w0 + p1 * w1 + p2 * w2 + p3 * w3) * 0.5f;
}

void kwVec3f::cross(const kwVec3f& a, const kwVec3f& b) { *this = kwCross(a, b); }

void kwVec3f::makePerpendicular(const kwVec3f& v) {
  const kwVec3f t(v.z, -v.x, v.y);
  // Removes the part of t along v, which is exact only for a unit v; (0, 0, 1) gives (1, 0, 0).
  const kwVec3f p = t - v * t.dot(v);
  *this = p * (1.0f / std::sqrt(p.lengthSquared() + kwMathFltMin));
}

void kwVec3f::makeNormal(const kwVec3f& p0, const kwVec3f& p1, const kwVec3f& p2) {
  // Swapping p0 and p2 flips the normal.
  const kwVec3f n = kwCross(p2 - p1, p0 - p1);
  const float len = std::sqrt(n.lengthSquared() + kwMathFltMin);
  *this = kwVec3f(n.x / len, n.y / len, n.z / len);
}

void kwVec3f::reflect(const kwVec3f& n, const kwVec3f& v, float factor) {
  // For n = (0, 1, 0) and v = (1, -1, 0), factor 1 bounces to (1, 1, 0) and factor 0 slides to (1,
  // 0, 0).
  const float d = n.dot(v);
  if (d > 0.0f) {
    *this = v;
    return;
  }
  *this = v - n * (d * (1.0f + factor));
}

void kwVec3f::transformPoint(const kwVec3f& p, const kwMatrix44f& m) {
  const float (*r)[4] = m.m;
  float tx = p.x * r[0][0] + p.y * r[1][0] + p.z * r[2][0] + r[3][0];
  float ty = p.x * r[0][1] + p.y * r[1][1] + p.z * r[2][1] + r[3][1];
  float tz = p.x * r[0][2] + p.y * r[1][2] + p.z * r[2][2] + r[3][2];
  const float tw = p.x * r[0][3] + p.y * r[1][3] + p.z * r[2][3] + r[3][3];
  if (tw != 1.0f) {
    // Never divide by a w below 5e-7 in magnitude; its sign is dropped.
    const float wd = std::fabs(tw) < kwMathEpsilonW ? kwMathEpsilonW : tw;
    const float inv = 1.0f / wd;
    tx *= inv;
    ty *= inv;
    tz *= inv;
  }
  *this = kwVec3f(tx, ty, tz);
}

void kwVec3f::transformVector(const kwVec3f& v, const kwMatrix44f& m) {
  const float (*r)[4] = m.m;
  *this = kwVec3f(v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0],
                  v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1],
                  v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2]);
}

}  // namespace Math
