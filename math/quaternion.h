#pragma once

#include "math/math_types.h"
#include "math/vec3.h"
#include "math/vec4.h"

namespace Math {

// A rotation as four floats x, y, z, w: (x, y, z) the vector part, w the
// scalar part; the identity is (0, 0, 0, 1). Not required to be unit length:
// each operation says whether it normalises.
//
// Conventions:
//   - products are Hamilton products of (x, y, z, w) quaternions;
//   - the rotation matrix R(q) is the one kwMatrix44f::makeQuaternion builds;
//     a row vector v turns as v x R(q), the vector part of
//     conj(q) (x) (v, 0) (x) q for a unit q;
//   - setRotation(angle, axis) is (axis sin(-angle/2), cos(-angle/2)), so
//     R of it equals kwMatrix44f::makeRotation(angle, axis);
//   - Euler angles (a, b, c) give the matrix Rx(a) x Ry(b) x Rz(c).
//
// Every operation writes its result into this and reads only its arguments,
// so this may be one of the arguments.
struct kwQuaternionf {
  float x, y, z, w;

  kwQuaternionf() = default;
  constexpr kwQuaternionf(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  // Rotation of the upper-left 3x3 (m33 is read too).
  void setMatrix(const kwMatrix44f& m);
  void setRotation(float a, float b, float c);
  // The axis is not normalised: a unit axis yields a unit quaternion.
  void setRotation(float angle, const kwVec3f& axis);
  // Shortest rotation turning the unit direction first into second.
  void setRotation(const kwVec3f& first, const kwVec3f& second);
  void getRotation(float& a, float& b, float& c) const;
  // Whole matrix = R(this) from the components as they are, translation 0.
  void getMatrix(kwMatrix44f& out) const;
  // Upper-left 3x3 = R(this); the other elements are kept.
  void getRotationPart(kwMatrix44f& out) const;

  // Spherical blend from a (t = 0) to b (t = 1) by polynomial weights, along
  // the shorter arc; the plain blend when the two are within the slerp
  // threshold. The result is not normalised.
  void slerp(float t, const kwQuaternionf& a, const kwQuaternionf& b);
  // Normalised linear blend along the shorter arc.
  void lerp(float t, const kwQuaternionf& a, const kwQuaternionf& b);
  // a + (b - a) t, no sign test, no normalisation.
  void fastInterpolation(float t, const kwQuaternionf& a, const kwQuaternionf& b);

  // out = v rotated by this (a quaternion of length L also scales by L^2).
  void transformVector(const kwVec3f& v, kwVec3f& out) const;
  // out = v rotated by this / |this| and scaled by |this|.
  void transformVectorScale(const kwVec3f& v, kwVec3f& out) const;
  // conj(q) / |q|^2 (q = 0 gives NaN components).
  void invert(const kwQuaternionf& q);

  float dot(const kwQuaternionf& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }

  // The process-wide slerp threshold: slerp blends linearly when
  // 1 - |a . b| is at or below it. Initially 0.08.
  static float getSlerpThreshold();
  static void setSlerpThreshold(float threshold);
  // Reloads the slerp threshold from the settings ("Math/@quaternionSlerpThreshold").
  static void readSettings();
};

// Hamilton product p (x) q.
inline constexpr kwQuaternionf kwQuaternionProduct(const kwQuaternionf& p, const kwQuaternionf& q) {
  return kwQuaternionf(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
                       p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
                       p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,
                       p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}

inline constexpr bool operator==(const kwQuaternionf& a, const kwQuaternionf& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace Math
