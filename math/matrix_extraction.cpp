#include <cmath>

#include "math/constants.h"
#include "math/estimates.h"
#include "math/matrix44.h"
#include "math/matrix_decomposition.h"

// Queries of kwMatrix44f and the extraction of translation, rotation, scale,
// Euler angles and frustum data.

namespace Math {
namespace {

inline kwVec3f normalisedRow(const kwVec3f& v) {
  return v * (1.0f / std::sqrt(v.lengthSquared() + kwMathFltMin));
}

inline float tripleProduct(const kwVec3f r[3]) { return r[0].dot(kwCross(r[1], r[2])); }

// Rows 0-2 (xyz) of m, divided by m33 when m33 is not 1.
void readRows(const kwMatrix44f& m, kwVec3f r[3]) {
  for (int i = 0; i < 3; ++i) r[i] = kwVec3f(m.m[i][0], m.m[i][1], m.m[i][2]);
  if (m.m[3][3] != 1.0f) {
    const float inv = 1.0f / m.m[3][3];
    for (int i = 0; i < 3; ++i) r[i] = r[i] * inv;
  }
}

// Gram-Schmidt on the rows, then all rows negated when they form a
// left-handed frame, so that the result is a proper rotation.
void orthonormalise(kwVec3f r[3]) {
  r[0] = normalisedRow(r[0]);
  r[1] = normalisedRow(r[1] - r[0] * r[0].dot(r[1]));
  r[2] = r[2] - r[0] * r[0].dot(r[2]);
  r[2] = normalisedRow(r[2] - r[1] * r[1].dot(r[2]));
  if (tripleProduct(r) < 0.0f) {
    for (int i = 0; i < 3; ++i) r[i] = -r[i];
  }
}

// Scale and shear of the rows: afterwards r holds the rotation rows and
// rows(before) = makeScale(scale, shear) x rotation. When the rows form a
// left-handed frame, the scales and the rows are negated together.
void splitScaleShear(kwVec3f r[3], kwVec3f& scale, kwVec3f& shear) {
  const float sx = std::sqrt(r[0].lengthSquared() + kwMathFltMin);
  r[0] = kwVec3f(r[0].x / sx, r[0].y / sx, r[0].z / sx);
  float shxy = r[0].dot(r[1]);
  r[1] = r[1] - r[0] * shxy;
  const float sy = std::sqrt(r[1].lengthSquared() + kwMathFltMin);
  r[1] = kwVec3f(r[1].x / sy, r[1].y / sy, r[1].z / sy);
  shxy /= sy;
  float shxz = r[0].dot(r[2]);
  r[2] = r[2] - r[0] * shxz;
  float shyz = r[1].dot(r[2]);
  r[2] = r[2] - r[1] * shyz;
  const float sz = std::sqrt(r[2].lengthSquared() + kwMathFltMin);
  r[2] = kwVec3f(r[2].x / sz, r[2].y / sz, r[2].z / sz);
  shxz /= sz;
  shyz /= sz;
  scale = kwVec3f(sx, sy, sz);
  shear = kwVec3f(shxy, shxz, shyz);
  if (tripleProduct(r) < 0.0f) {
    scale = -scale;
    for (int i = 0; i < 3; ++i) r[i] = -r[i];
  }
}

inline float clampUnit(float v) { return v >= 1.0f ? 1.0f : (v <= -1.0f ? -1.0f : v); }

}  // namespace

// The X angle at gimbal lock (|cos y| ~ 0, m02 = -sin y = +-1), with Z = 0.
// Row 1 of Rx(x) Ry(y) Rz(z) is then (sin(x - z), cos(x - z), 0) for
// y = +pi/2 and (-sin(x + z), cos(x + z), 0) for y = -pi/2. Taking m10 with
// the sign of sin y = -m02 gives the single X turn that reproduces the
// rotation on both sides (for m02 = -1 this is atan2(m10, m11)).
float kwGimbalLockAngleX(float m02, float m10, float m11) {
  return std::atan2(m02 > 0.0f ? -m10 : m10, m11);
}

namespace {

}  // namespace

float kwMatrix44f::getMaxElement() const {
  float best = 0.0f;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const float a = std::fabs(m[i][j]);
      if (a > best) best = a;
    }
  }
  return best;
}

bool kwMatrix44f::isPerspectiveProjection() const { return std::fabs(m[2][3]) > kwMathEpsilonW; }

void kwMatrix44f::getTranslation(kwMatrix44f& out, bool full) const {
  const kwVec3f t = getTranslationVector();
  if (full) out = KW_MATRIX44F_IDENTITY;
  out.m[3][0] = t.x;
  out.m[3][1] = t.y;
  out.m[3][2] = t.z;
}

void kwMatrix44f::getRotation(kwMatrix44f& out, bool full) const {
  kwVec3f r[3];
  readRows(*this, r);
  orthonormalise(r);
  for (int i = 0; i < 3; ++i) {
    out.m[i][0] = r[i].x;
    out.m[i][1] = r[i].y;
    out.m[i][2] = r[i].z;
  }
  if (full) {
    out.m[0][3] = out.m[1][3] = out.m[2][3] = 0.0f;
    out.setRow(3, KW_VEC4F_UNIT_W);
  }
}

void kwMatrix44f::getScale(kwMatrix44f& out, bool full) const {
  kwVec3f r[3], scale, shear;
  readRows(*this, r);
  splitScaleShear(r, scale, shear);
  if (full) out = KW_MATRIX44F_IDENTITY;
  out.setScale(scale, shear);
}

void kwMatrix44f::getRotation(float& x, float& y, float& z) const {
  kwVec3f r[3];
  readRows(*this, r);
  orthonormalise(r);
  y = std::asin(clampUnit(-r[0].z));
  if (std::fabs(std::cos(y)) <= kwMathEpsilonUnit) {
    x = kwGimbalLockAngleX(r[0].z, r[1].x, r[1].y);
    z = 0.0f;
  } else {
    x = std::atan2(r[1].z, r[2].z);
    z = std::atan2(r[0].y, r[0].x);
  }
}

Keel::kwResult kwMatrix44f::decompose(float out[12]) {
  const float w = m[3][3];
  if (w == 0.0f) return Keel::kFailure;
  kwMatrix44f copy = *this;
  if (w != 1.0f) {
    const float inv = 1.0f / w;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) copy.m[i][j] *= inv;
    }
  }
  m[0][3] = m[1][3] = m[2][3] = 0.0f;
  m[3][3] = 1.0f;
  if (copy.determinant3x3() == 0.0f) return Keel::kFailure;

  // Scale, shear and rotation come from the rows divided by m33 too, so that
  // all twelve values describe the same projective-normalised matrix.
  kwVec3f r[3], scale, shear;
  for (int i = 0; i < 3; ++i) r[i] = kwVec3f(copy.m[i][0], copy.m[i][1], copy.m[i][2]);
  splitScaleShear(r, scale, shear);

  float rx, rz;
  const float ry = std::asin(clampUnit(-r[0].z));
  if (std::cos(ry) != 0.0f) {
    rx = std::atan2(r[1].z, r[2].z);
    rz = std::atan2(r[0].y, r[0].x);
  } else {
    rx = kwGimbalLockAngleX(r[0].z, r[1].x, r[1].y);
    rz = 0.0f;
  }

  out[KW_MATH_MATRIX_DECOMPOSITION_TRANSLATE_X] = copy.m[3][0];
  out[KW_MATH_MATRIX_DECOMPOSITION_TRANSLATE_Y] = copy.m[3][1];
  out[KW_MATH_MATRIX_DECOMPOSITION_TRANSLATE_Z] = copy.m[3][2];
  out[KW_MATH_MATRIX_DECOMPOSITION_ROTATE_X] = rx;
  out[KW_MATH_MATRIX_DECOMPOSITION_ROTATE_Y] = ry;
  out[KW_MATH_MATRIX_DECOMPOSITION_ROTATE_Z] = rz;
  out[KW_MATH_MATRIX_DECOMPOSITION_SCALE_X] = scale.x;
  out[KW_MATH_MATRIX_DECOMPOSITION_SCALE_Y] = scale.y;
  out[KW_MATH_MATRIX_DECOMPOSITION_SCALE_Z] = scale.z;
  out[KW_MATH_MATRIX_DECOMPOSITION_SHEAR_XY] = shear.x;
  out[KW_MATH_MATRIX_DECOMPOSITION_SHEAR_XZ] = shear.y;
  out[KW_MATH_MATRIX_DECOMPOSITION_SHEAR_YZ] = shear.z;
  return Keel::kSuccess;
}

void kwMatrix44f::getFrustumParameters(float& l, float& r, float& b, float& t, float& n,
                                       float& f) const {
  const float m00 = m[0][0], m11 = m[1][1], m20 = m[2][0], m21 = m[2][1];
  const float m22 = m[2][2], m32 = m[3][2];
  if (std::fabs(1.0f - m22) <= kwMathEpsilonW || std::fabs(m22 + 1.0f) <= kwMathEpsilonW ||
      std::fabs(m00) <= kwMathEpsilonW) {
    return;
  }
  n = -(m32 / 2.0f) * ((1.0f + m22) / (1.0f - m22) + 1.0f);
  f = (m32 / 2.0f) * ((1.0f - m22) / (1.0f + m22) + 1.0f);
  l = -(n / m00) * (1.0f - m20);
  r = 2.0f * n / m00 + l;
  b = -(n / m11) * (1.0f - m21);
  t = 2.0f * n / m11 + b;
}

void kwMatrix44f::getFrustumPlanes(kwVec4f& left, kwVec4f& right, kwVec4f& bottom, kwVec4f& top,
                                   kwVec4f& nearPlane, kwVec4f& farPlane) const {
  const kwVec4f c0 = getColumn(0), c1 = getColumn(1), c2 = getColumn(2), c3 = getColumn(3);
  // Normals scaled by an unrefined reciprocal-square-root estimate.
  const auto scaled = [](const kwVec4f& p) {
    return p * kwReciprocalSqrtEstimate(p.x * p.x + p.y * p.y + p.z * p.z);
  };
  left = scaled(c3 + c0);
  right = scaled(c3 - c0);
  bottom = scaled(c3 + c1);
  top = scaled(c3 - c1);
  nearPlane = scaled(c3 + c2);
  farPlane = scaled(c3 - c2);
}

}  // namespace Math
