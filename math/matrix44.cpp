/*
 * Builds, edits and multiplies 4x4 matrices that act on row vectors. The make functions for
 * translation, scale, rotation and projection first reset the whole matrix to identity or zero and
 * then write the elements that differ, while the set functions write over whatever is there. Both
 * rely on the rotation helpers, which touch only the 3x3 part. Translation and scale edits update
 * the affected rows or columns in place; preRotation and postRotation build a temporary matrix and
 * go through multiply, which buffers its result so that the target may be an operand.
 */
#include "math/matrix44.h"

#include <cmath>

#include "math/constants.h"
#include "math/estimates.h"
#include "math/simd4.h"

// Construction, edits and products of kwMatrix44f.

namespace Math {
namespace {

// x (1 / sqrt(s + FLT_MIN)): the usual normalisation.
inline kwVec3f normalised(const kwVec3f& v) {
  // For a zero vector the factor is 1 / sqrt(FLT_MIN) = 2^63, still finite, so the result is zero
  // and not NaN.
  return v * (1.0f / std::sqrt(v.lengthSquared() + kwMathFltMin));
}

inline float component(const kwVec3f& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// The look-at form: normalise only when the squared length exceeds FLT_MIN,
// otherwise leave the vector as it is.
inline kwVec3f normalisedLookAt(const kwVec3f& v) {
  const float s = v.lengthSquared();
  return s > kwMathFltMin ? v * (1.0f / std::sqrt(s)) : v;
}

// The 3x3 of the rotation by (c, s) about an axis that is not normalised.
void writeAxisRotation(float r[4][4], float c, float s, const kwVec3f& axis) {
  // Rodrigues' formula in row-vector form: a quarter turn about Z has c = 0 and s = 1, so row 0
  // becomes (0, 1, 0) and X turns into Y. Flipping the signs of the s terms would reverse the
  // turn.
  const float t = 1.0f - c;
  const float x = axis.x, y = axis.y, z = axis.z;
  r[0][0] = t * x * x + c;
  r[0][1] = t * x * y + s * z;
  r[0][2] = t * x * z - s * y;
  r[1][0] = t * x * y - s * z;
  r[1][1] = t * y * y + c;
  r[1][2] = t * y * z + s * x;
  r[2][0] = t * x * z + s * y;
  r[2][1] = t * y * z - s * x;
  r[2][2] = t * z * z + c;
}

// Sine and cosine, with an angle of exactly 0 giving (0, 1) unevaluated.
inline void sinCos(float a, float& s, float& c) {
  if (a == 0.0f) {
    s = 0.0f;
    c = 1.0f;
  } else {
    s = std::sin(a);
    c = std::cos(a);
  }
}

// The elements are Rx x Ry x Rz multiplied out. With x = y = 0 only the Z turn remains: rows (cz,
// sz, 0), (-sz, cz, 0) and (0, 0, 1).
void writeEulerRotation(float r[4][4], float x, float y, float z) {
  float sx, cx, sy, cy, sz, cz;
  sinCos(x, sx, cx);
  sinCos(y, sy, cy);
  sinCos(z, sz, cz);
  r[0][0] = cy * cz;
  r[0][1] = cy * sz;
  r[0][2] = -sy;
  r[1][0] = sx * sy * cz - cx * sz;
  r[1][1] = sx * sy * sz + cx * cz;
  r[1][2] = sx * cy;
  r[2][0] = cx * sy * cz + sx * sz;
  r[2][1] = cx * sy * sz - sx * cz;
  r[2][2] = cx * cy;
}

void writeQuaternionRotation(float r[4][4], const kwQuaternionf& q) {
  // Dividing by the length lets q be other than unit length. A zero q gives the identity, because
  // kwMathFltMin keeps k finite and all the products below are then 0.
  const float k = kwReciprocalSqrtRefined(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w +
                                          kwMathFltMin);
  const float x = q.x * k, y = q.y * k, z = q.z * k, w = q.w * k;
  r[0][0] = 1.0f - 2.0f * (y * y + z * z);
  r[0][1] = 2.0f * (x * y - z * w);
  r[0][2] = 2.0f * (x * z + y * w);
  r[1][0] = 2.0f * (x * y + z * w);
  r[1][1] = 1.0f - 2.0f * (x * x + z * z);
  r[1][2] = 2.0f * (y * z - x * w);
  r[2][0] = 2.0f * (x * z - y * w);
  r[2][1] = 2.0f * (y * z + x * w);
  r[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

void writeLookAt(kwMatrix44f& out, const kwVec3f& eye, const kwVec3f& forward,
                 const kwVec3f& up) {
  const kwVec3f f = normalisedLookAt(forward);
  const kwVec3f u0 = normalisedLookAt(up);
  const kwVec3f s = normalisedLookAt(kwCross(f, u0));
  // s and f are perpendicular, so with both at unit length u needs no normalisation. If forward
  // and up are parallel, a zero cross product leaves s and u zero and the matrix singular.
  const kwVec3f u = kwCross(s, f);
  // The axes stand in columns so that a row vector is dotted with each of them; -f puts the
  // viewing direction on -Z, and row 3 brings eye to the origin.
  out = kwMatrix44f(s.x, u.x, -f.x, 0.0f,  //
                    s.y, u.y, -f.y, 0.0f,  //
                    s.z, u.z, -f.z, 0.0f,  //
                    -s.dot(eye), -u.dot(eye), f.dot(eye), 1.0f);
}

}  // namespace

// The four rows are constant-initialised, so this also works from static initialisers of other
// units.
void kwMatrix44f::makeIdentity() {
  setRow(0, KW_VEC4F_UNIT_X);
  setRow(1, KW_VEC4F_UNIT_Y);
  setRow(2, KW_VEC4F_UNIT_Z);
  setRow(3, KW_VEC4F_UNIT_W);
}

void kwMatrix44f::makeTranslation(const kwVec3f& t) {
  makeIdentity();
  m[3][0] = t.x;
  m[3][1] = t.y;
  m[3][2] = t.z;
}

void kwMatrix44f::makeScale(const kwVec3f& s) {
  makeIdentity();
  setScale(s);
}

void kwMatrix44f::makeScale(float s) {
  makeIdentity();
  setScale(s);
}

void kwMatrix44f::makeScale(const kwVec3f& s, const kwVec3f& shear) {
  makeIdentity();
  setScale(s, shear);
}

void kwMatrix44f::makeRotation(float angle, const kwVec3f& axis) {
  makeIdentity();
  setRotation(angle, axis);
}

void kwMatrix44f::makeRotation(float x, float y, float z) {
  makeIdentity();
  setRotation(x, y, z);
}

void kwMatrix44f::makeRotation(const kwVec3f& from, const kwVec3f& to) {
  makeIdentity();
  const float d = from.dot(to);
  // The cross product of nearly parallel vectors is too short to give an axis, so the identity set
  // above is the result.
  if (std::fabs(d - 1.0f) <= kwMathEpsilonUnit) return;
  if (std::fabs(d + 1.0f) <= kwMathEpsilonUnit) {
    // Opposite directions: a half turn about any axis perpendicular to to.
    kwVec3f axis = kwCross(to, KW_VEC3F_UNIT_X);
    // The cross product with X vanishes when to lies along X; Y is then certain to be
    // perpendicular enough.
    if (axis.lengthSquared() <= kwMathEpsilonUnit) axis = kwCross(to, KW_VEC3F_UNIT_Y);
    // cos(pi) = -1 and the single-precision sin(pi).
    writeAxisRotation(m, -1.0f, -8.742278e-8f, normalised(axis));
    return;
  }
  // With F1 = rows (from, n x from, n) and F2 = rows (to, n x to, n), both
  // orthonormal, F1^T x F2 turns from into to about n without trigonometry.
  const kwVec3f n = normalised(kwCross(from, to));
  const kwVec3f a[3] = {from, kwCross(n, from), n};
  const kwVec3f b[3] = {to, kwCross(n, to), n};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // A unit from has dot products (1, 0, 0) with the rows of F1, so from x M picks out row 0 of
      // F2, which is to.
      m[i][j] = component(a[0], i) * component(b[0], j) + component(a[1], i) * component(b[1], j) +
                component(a[2], i) * component(b[2], j);
    }
  }
}

void kwMatrix44f::makeQuaternion(const kwQuaternionf& q) {
  makeIdentity();
  writeQuaternionRotation(m, q);
}

void kwMatrix44f::makeOrthographicProjection(float l, float r, float b, float t, float n,
                                             float f) {
  *this = KW_MATRIX44F_ZERO;
  // Maps l..r to -1..1: l = 0, r = 4 gives m00 = 0.5 and m30 = -1, so 0 goes to -1 and 4 to 1.
  // Equal bounds divide by zero.
  m[0][0] = 2.0f / (r - l);
  m[1][1] = 2.0f / (t - b);
  m[2][2] = -2.0f / (f - n);
  m[3][0] = -(r + l) / (r - l);
  m[3][1] = -(t + b) / (t - b);
  m[3][2] = -(f + n) / (f - n);
  m[3][3] = 1.0f;
}

void kwMatrix44f::makePerspectiveProjection(float l, float r, float b, float t, float n,
                                            float f) {
  *this = KW_MATRIX44F_ZERO;
  m[0][0] = 2.0f * n / (r - l);
  m[1][1] = 2.0f * n / (t - b);
  m[2][0] = (r + l) / (r - l);
  m[2][1] = (t + b) / (t - b);
  m[2][2] = -(f + n) / (f - n);
  // This makes w = -z, and m33 stays 0. With n = 1, f = 3, m22 is -2 and m32 is -3: z = -1 gives
  // -1 / 1 = -1 and z = -3 gives 3 / 3 = 1.
  m[2][3] = -1.0f;
  m[3][2] = -2.0f * f * n / (f - n);
}

void kwMatrix44f::makePerspectiveProjection(float fovX, float fovY, float aspect, float n,
                                            float f) {
  // The aspect ratio relates the tangents, not the angles. A fovY of 90 degrees with aspect 2
  // gives tx = 2 and ty = 1, hence m00 = 0.5 and m11 = 1.
  if (fovX < 0.0f) {
    fovX = 2.0f * std::atan(std::tan(fovY * 0.5f) * aspect);
  } else {
    fovY = 2.0f * std::atan(std::tan(fovX * 0.5f) / aspect);
  }
  const float tx = std::tan(fovX * 0.5f), ty = std::tan(fovY * 0.5f);
  const float r = n * tx, l = -r, t = n * ty, b = -t;
  *this = KW_MATRIX44F_ZERO;
  m[0][0] = 1.0f / tx;
  m[1][1] = 1.0f / ty;
  // The window is symmetric, l = -r and b = -t, so this element and the next come out as 0.
  m[2][0] = (r + l) / (r - l);
  m[2][1] = (t + b) / (t - b);
  m[2][2] = -(f + n) / (f - n);
  m[2][3] = -1.0f;
  m[3][2] = -2.0f * f * n / (f - n);
}

void kwMatrix44f::makeLookAt(const kwVec3f& eye, const kwVec3f& target, const kwVec3f& up) {
  writeLookAt(*this, eye, target - eye, up);
}

void kwMatrix44f::makeLookAtDirection(const kwVec3f& eye, const kwVec3f& dir, const kwVec3f& up) {
  writeLookAt(*this, eye, dir, up);
}

void kwMatrix44f::setScale(const kwVec3f& s) {
  m[0][0] = s.x;
  m[1][1] = s.y;
  m[2][2] = s.z;
}

void kwMatrix44f::setScale(float s) { m[0][0] = m[1][1] = m[2][2] = s; }

void kwMatrix44f::setScale(const kwVec3f& s, const kwVec3f& shear) {
  m[0][0] = s.x;
  // Each row is a shear row times its scale, so scale acts first. With s.y = 3 and shear.x = 0.5,
  // m10 is 1.5 and (0, 1, 0) maps to x = 1.5, y = 3. Elements above the diagonal are not cleared.
  m[1][0] = s.y * shear.x;
  m[1][1] = s.y;
  m[2][0] = s.z * shear.y;
  m[2][1] = s.z * shear.z;
  m[2][2] = s.z;
}

void kwMatrix44f::setRotation(float angle, const kwVec3f& axis) {
  writeAxisRotation(m, std::cos(angle), std::sin(angle), axis);
}

void kwMatrix44f::setRotation(float x, float y, float z) { writeEulerRotation(m, x, y, z); }

void kwMatrix44f::setQuaternion(const kwQuaternionf& q) { writeQuaternionRotation(m, q); }

void kwMatrix44f::transpose() {
  for (int i = 0; i < 4; ++i) {
    // Starting at i + 1 swaps each pair once; a full loop would swap it back.
    for (int j = i + 1; j < 4; ++j) {
      const float t = m[i][j];
      m[i][j] = m[j][i];
      m[j][i] = t;
    }
  }
}

void kwMatrix44f::transpose(const kwMatrix44f& src) {
  for (int i = 0; i < 4; ++i) {
    // If src were this matrix, m[0][1] would be overwritten before m[1][0] could read it.
    for (int j = 0; j < 4; ++j) m[i][j] = src.m[j][i];
  }
}

void kwMatrix44f::multiply(const kwMatrix44f& a, const kwMatrix44f& b) {
  // Row i = a_i0 b0 + a_i1 b1 + a_i2 b2 + a_i3 b3, one 4-lane chain per row.
  // Both inputs are read completely before anything is stored.
  const kwFloat4 b0 = kwLoadRow(b, 0), b1 = kwLoadRow(b, 1), b2 = kwLoadRow(b, 2),
                 b3 = kwLoadRow(b, 3);
  // The buffer is what allows preMultiply and the rotation edits to pass this matrix as an
  // operand.
  kwFloat4 r[4];
  for (int i = 0; i < 4; ++i) {
    r[i] = a.m[i][0] * b0 + a.m[i][1] * b1 + a.m[i][2] * b2 + a.m[i][3] * b3;
  }
  for (int i = 0; i < 4; ++i) kwStoreRow(*this, i, r[i]);
}

void kwMatrix44f::preMultiply(const kwMatrix44f& src) { multiply(src, *this); }

void kwMatrix44f::subtract(const kwMatrix44f& a, const kwMatrix44f& b) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m[i][j] = a.m[i][j] - b.m[i][j];
  }
}

void kwMatrix44f::divide(const kwMatrix44f& a, const kwMatrix44f& b) {
  for (int i = 0; i < 4; ++i) {
    // A zero divisor ends as NaN even for a nonzero numerator: the estimate is infinite, and the
    // Newton step multiplies it by 0.
    for (int j = 0; j < 4; ++j) m[i][j] = a.m[i][j] * kwReciprocalRefined(b.m[i][j]);
  }
}

void kwMatrix44f::preTranslation(const kwVec3f& t) {
  for (int j = 0; j < 4; ++j) {
    // T(t) differs from the identity only in row 3, so only row 3 changes. The offset passes
    // through the existing matrix: under a scale of 2, t.x = 1 adds 2.
    m[3][j] += t.x * m[0][j] + t.y * m[1][j] + t.z * m[2][j];
  }
}

void kwMatrix44f::postTranslation(const kwVec3f& t) {
  for (int i = 0; i < 4; ++i) {
    // Column 3 weights the offset. In an affine matrix it is (0, 0, 0, 1), so only row 3 moves;
    // projective matrices need all four rows.
    const float w = m[i][3];
    m[i][0] += t.x * w;
    m[i][1] += t.y * w;
    m[i][2] += t.z * w;
  }
}

void kwMatrix44f::preScale(const kwVec3f& s) {
  const float k[3] = {s.x, s.y, s.z};
  // Row 3 is left out because this scale acts before the translation.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) m[i][j] *= k[i];
  }
}

void kwMatrix44f::postScale(const kwVec3f& s) {
  // Row 3 is included, so an existing translation is scaled too: m30 = 5 with s.x = 2 becomes 10.
  for (int i = 0; i < 4; ++i) {
    m[i][0] *= s.x;
    m[i][1] *= s.y;
    m[i][2] *= s.z;
  }
}

void kwMatrix44f::preRotation(float angle, const kwVec3f& axis) {
  kwMatrix44f r;
  r.makeRotation(angle, axis);
  multiply(r, *this);
}

void kwMatrix44f::postRotation(float angle, const kwVec3f& axis) {
  kwMatrix44f r;
  r.makeRotation(angle, axis);
  multiply(*this, r);
}

bool kwAlmostEqualf(const kwMatrix44f& a, const kwMatrix44f& b, float tolerance) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The negated test rejects NaN differences, including that of two equal infinities.
      if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= tolerance)) return false;
    }
  }
  return true;
}

}  // namespace Math
