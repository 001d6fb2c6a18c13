#pragma once

#include "core/runtime/result.h"
#include "math/math_types.h"
#include "math/quaternion.h"
#include "math/vec3.h"
#include "math/vec4.h"

namespace Math {

class kwPlane;

// The engine's 4x4 single-precision matrix (64 bytes, rows 16-byte aligned).
//
// Row-major: element (r, c) is float 4r + c, m[r][c], named m00 ... m33 (row
// first). Row vectors: v' = v x M, and A x B applies A first, then B.
// Affine layout: rows 0, 1, 2 are the images of the X, Y and Z axes (the 3x3
// part holds rotation, scale and shear), row 3 holds the translation
// (m30, m31, m32) and column 3 is (0, 0, 0, 1). Projective matrices use
// column 3 (m03, m13, m23, m33) for the homogeneous w.
//
// Unless an operation says otherwise, a source matrix may be this matrix.
// Operations check nothing: zero divisors and zero axes give infinite or
// undefined elements. Only the inverses and decompose report failure.
struct alignas(16) kwMatrix44f {
  float m[4][4];

  kwMatrix44f() = default;
  constexpr kwMatrix44f(float m00, float m01, float m02, float m03, float m10, float m11,
                        float m12, float m13, float m20, float m21, float m22, float m23,
                        float m30, float m31, float m32, float m33)
      : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

  kwVec4f getRow(int r) const { return kwVec4f(m[r][0], m[r][1], m[r][2], m[r][3]); }
  void setRow(int r, const kwVec4f& v) {
    m[r][0] = v.x;
    m[r][1] = v.y;
    m[r][2] = v.z;
    m[r][3] = v.w;
  }
  kwVec4f getColumn(int c) const { return kwVec4f(m[0][c], m[1][c], m[2][c], m[3][c]); }
  kwVec3f getTranslationVector() const { return kwVec3f(m[3][0], m[3][1], m[3][2]); }

  // --- construction: each overwrites all sixteen elements -----------------
  void makeIdentity();
  void makeTranslation(const kwVec3f& t);
  void makeScale(const kwVec3f& s);
  void makeScale(float s);
  // Lower-triangular scale and shear (shear = xy, xz, yz):
  // m00 = s.x; m10 = s.y shear.x, m11 = s.y; m20 = s.z shear.y,
  // m21 = s.z shear.z, m22 = s.z.
  void makeScale(const kwVec3f& s, const kwVec3f& shear);
  // About an axis that is not normalised (a longer axis scales the result).
  void makeRotation(float angle, const kwVec3f& axis);
  // Euler rotation Rx(x) x Ry(y) x Rz(z).
  void makeRotation(float x, float y, float z);
  // The rotation that turns the unit direction from into the unit direction to.
  void makeRotation(const kwVec3f& from, const kwVec3f& to);
  void makeQuaternion(const kwQuaternionf& q);
  // Right-handed projections looking down -Z, clip depth -1 (near) .. +1 (far).
  void makeOrthographicProjection(float l, float r, float b, float t, float n, float f);
  void makePerspectiveProjection(float l, float r, float b, float t, float n, float f);
  // Uses fovX when fovX >= 0 (or NaN) and derives fovY from it; otherwise
  // derives fovX from fovY.
  void makePerspectiveProjection(float fovX, float fovY, float aspect, float n, float f);
  // Flattens points onto the plane (n . p = d) along the lines through the
  // point light L: p maps to (k p - (n.p) L + d L, n.L - n.p), k = n.L - d.
  void makeShadowMatrix(const kwPlane& plane, const kwVec3f& light);
  // Parallel projection onto the plane along dir: p maps to
  // p - ((n.p - d) / (n.dir)) dir after the divide. A dir parallel to the
  // plane gives infinite or undefined coordinates.
  void makeOrthographicProjection(const kwPlane& plane, const kwVec3f& dir);
  void makeLookAt(const kwVec3f& eye, const kwVec3f& target, const kwVec3f& up);
  void makeLookAtDirection(const kwVec3f& eye, const kwVec3f& dir, const kwVec3f& up);

  // --- edits: elements not named stay as they are -------------------------
  void setScale(const kwVec3f& s);
  void setScale(float s);
  void setScale(const kwVec3f& s, const kwVec3f& shear);
  void setRotation(float angle, const kwVec3f& axis);
  void setRotation(float x, float y, float z);
  void setQuaternion(const kwQuaternionf& q);
  void transpose();
  // m must be another matrix (transpose() works in place).
  void transpose(const kwMatrix44f& src);
  // this = a x b (a or b may be this).
  void multiply(const kwMatrix44f& a, const kwMatrix44f& b);
  // this = src x this.
  void preMultiply(const kwMatrix44f& src);
  void subtract(const kwMatrix44f& a, const kwMatrix44f& b);
  // Element by element through a refined reciprocal (about 16 bits); a zero
  // divisor gives an infinite or undefined element.
  void divide(const kwMatrix44f& a, const kwMatrix44f& b);
  // this = T(t) x this.
  void preTranslation(const kwVec3f& t);
  // this = this x T(t).
  void postTranslation(const kwVec3f& t);
  // this = S(s) x this.
  void preScale(const kwVec3f& s);
  // this = this x S(s).
  void postScale(const kwVec3f& s);
  // this = R x this, R = makeRotation(angle, axis).
  void preRotation(float angle, const kwVec3f& axis);
  // this = this x R.
  void postRotation(float angle, const kwVec3f& axis);

  // --- queries and extraction ---------------------------------------------
  float determinant() const;
  float determinant3x3() const;
  // out = classical adjoint of src; this matrix takes no part.
  void adjoint(const kwMatrix44f& src, kwMatrix44f& out) const;
  float getMaxElement() const;
  bool isPerspectiveProjection() const;
  // Copies (m30, m31, m32) into out's row 3; with full, out is first the identity.
  void getTranslation(kwMatrix44f& out, bool full) const;
  // out's 3x3 = the orthonormalised rotation (a proper rotation: rows are
  // negated when the triple product is negative); with full, out's column 3
  // = (0, 0, 0) and row 3 = (0, 0, 0, 1).
  void getRotation(kwMatrix44f& out, bool full) const;
  // out's lower-triangular scale-and-shear part S, with (3x3 / m33) = S x
  // rotation; with full, the other ten elements are those of the identity.
  void getScale(kwMatrix44f& out, bool full) const;
  // Euler angles in the convention of makeRotation(x, y, z).
  void getRotation(float& x, float& y, float& z) const;
  // Fills the twelve floats indexed by KW_MATH_MATRIX_DECOMPOSITION. Works
  // on this matrix in place: column 3 becomes (0, 0, 0, 1) even when the
  // decomposition then fails on a singular 3x3 part. Fails (out untouched)
  // when m33 is 0 or the 3x3 determinant is exactly 0.
  Keel::kwResult decompose(float out[12]);
  // Inverts makePerspectiveProjection(l, r, b, t, n, f); writes nothing when
  // m22 is near +-1 or m00 near 0.
  void getFrustumParameters(float& l, float& r, float& b, float& t, float& n, float& f) const;
  // The six clipping planes (a, b, c, d), inside where ax + by + cz + d >= 0;
  // the normals are unit length to about 1 part in 4096.
  void getFrustumPlanes(kwVec4f& left, kwVec4f& right, kwVec4f& bottom, kwVec4f& top,
                        kwVec4f& nearPlane, kwVec4f& farPlane) const;

  // --- inverses (this = inverse of src; on failure this is unchanged) -----
  // Any matrix; fails when |det| < FLT_MIN. src may be this.
  Keel::kwResult invert(const kwMatrix44f& src);
  // Affine matrices (column 3 of src is ignored); falls back to invert when
  // the 3x3 determinant is lost in rounding.
  Keel::kwResult invertAffine(const kwMatrix44f& src);
  // Rotation with uniform scale and translation; falls back to invert when
  // row 0 is nearly zero.
  Keel::kwResult invertOrthogonal(const kwMatrix44f& src);
  // Rotation and translation only; never fails.
  Keel::kwResult invertOrthonormal(const kwMatrix44f& src);

  // --- transforms (in and out may be the same object) ---------------------
  void transformPoint(const kwVec3f& p, kwVec3f& out) const;
  void transformPoint(const kwVec3f& p, kwVec4f& out) const;
  void transformPoint(const kwVec4f& p, kwVec4f& out) const;
  void transformVector(const kwVec3f& v, kwVec3f& out) const;
  void transformVector(const kwVec4f& v, kwVec4f& out) const;
  // The array forms walk both arrays in step; a count of 0 does nothing.
  void transformPoints(const kwVec3f* in, kwVec3f* out, unsigned count) const;
  void transformPoints(const kwVec4f* in, kwVec4f* out, unsigned count) const;
  void transformPointsIgnoringW(const kwVec4f* in, kwVec4f* out, unsigned count) const;
  void transformVectors(const kwVec3f* in, kwVec3f* out, unsigned count) const;
  void transformVectors(const kwVec4f* in, kwVec4f* out, unsigned count) const;
  // Replaces the box by the axis-aligned box holding the transformed box.
  // The box is not tested for emptiness.
  void transformAABox(kwVec3f& min, kwVec3f& max) const;
};

static_assert(sizeof(kwMatrix44f) == 64 && alignof(kwMatrix44f) == 16);

// The X Euler angle at gimbal lock (Z taken as 0) from the elements m02,
// m10 and m11 of a rotation: the one X turn that reproduces the rotation.
float kwGimbalLockAngleX(float m02, float m10, float m11);

// True when |a_i - b_i| <= tolerance for all sixteen elements; a difference
// that is not a number fails.
bool kwAlmostEqualf(const kwMatrix44f& a, const kwMatrix44f& b, float tolerance);

}  // namespace Math
