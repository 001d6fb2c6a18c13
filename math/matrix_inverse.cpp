#include <cmath>

#include "math/matrix44.h"

// Determinants, the adjoint and the four inverses of kwMatrix44f.
//
// The inverses come in four strengths so that callers pay only for what
// their matrix needs: transpose only (invertOrthonormal), transpose with a
// uniform scale (invertOrthogonal), affine (invertAffine) and general
// (invert). Every result is built in a local matrix and stored at the end,
// so a failure leaves this matrix untouched.

namespace Math {
namespace {

// The classical adjoint (adjugate) by Laplace expansion over the 2x2 minors
// of rows 0-1 (s) and rows 2-3 (c); returns the determinant
// s0 c5 - s1 c4 + s2 c3 + s3 c2 - s4 c1 + s5 c0. The result is built in out
// only after every input element has been read, so out may be src.
float buildAdjoint(const kwMatrix44f& src, kwMatrix44f& out) {
  const float (*a)[4] = src.m;
  const float a00 = a[0][0], a01 = a[0][1], a02 = a[0][2], a03 = a[0][3];
  const float a10 = a[1][0], a11 = a[1][1], a12 = a[1][2], a13 = a[1][3];
  const float a20 = a[2][0], a21 = a[2][1], a22 = a[2][2], a23 = a[2][3];
  const float a30 = a[3][0], a31 = a[3][1], a32 = a[3][2], a33 = a[3][3];
  const float s0 = a00 * a11 - a01 * a10, s1 = a00 * a12 - a02 * a10;
  const float s2 = a00 * a13 - a03 * a10, s3 = a01 * a12 - a02 * a11;
  const float s4 = a01 * a13 - a03 * a11, s5 = a02 * a13 - a03 * a12;
  const float c0 = a20 * a31 - a21 * a30, c1 = a20 * a32 - a22 * a30;
  const float c2 = a20 * a33 - a23 * a30, c3 = a21 * a32 - a22 * a31;
  const float c4 = a21 * a33 - a23 * a31, c5 = a22 * a33 - a23 * a32;
  out = kwMatrix44f(a11 * c5 - a12 * c4 + a13 * c3, -a01 * c5 + a02 * c4 - a03 * c3,
                    a31 * s5 - a32 * s4 + a33 * s3, -a21 * s5 + a22 * s4 - a23 * s3,
                    -a10 * c5 + a12 * c2 - a13 * c1, a00 * c5 - a02 * c2 + a03 * c1,
                    -a30 * s5 + a32 * s2 - a33 * s1, a20 * s5 - a22 * s2 + a23 * s1,
                    a10 * c4 - a11 * c2 + a13 * c0, -a00 * c4 + a01 * c2 - a03 * c0,
                    a30 * s4 - a31 * s2 + a33 * s0, -a20 * s4 + a21 * s2 - a23 * s0,
                    -a10 * c3 + a11 * c1 - a12 * c0, a00 * c3 - a01 * c1 + a02 * c0,
                    -a30 * s3 + a31 * s1 - a32 * s0, a20 * s3 - a21 * s1 + a22 * s0);
  return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

// Row 3 element j of an inverse = -(t . column j of the inverse's 3x3).
void writeInverseTranslation(const kwMatrix44f& src, kwMatrix44f& r) {
  const float tx = src.m[3][0], ty = src.m[3][1], tz = src.m[3][2];
  for (int j = 0; j < 3; ++j) {
    r.m[3][j] = -(tx * r.m[0][j] + ty * r.m[1][j] + tz * r.m[2][j]);
  }
  r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
  r.m[3][3] = 1.0f;
}

}  // namespace

float kwMatrix44f::determinant() const {
  kwMatrix44f adj;
  return buildAdjoint(*this, adj);
}

float kwMatrix44f::determinant3x3() const {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[1][0] * (m[0][1] * m[2][2] - m[0][2] * m[2][1]) +
         m[2][0] * (m[0][1] * m[1][2] - m[0][2] * m[1][1]);
}

void kwMatrix44f::adjoint(const kwMatrix44f& src, kwMatrix44f& out) const {
  kwMatrix44f adj;
  buildAdjoint(src, adj);
  out = adj;
}

Keel::kwResult kwMatrix44f::invert(const kwMatrix44f& src) {
  kwMatrix44f adj;
  const float det = buildAdjoint(src, adj);
  if (std::fabs(det) < kwMathFltMin) return Keel::kFailure;
  const float inv = 1.0f / det;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) adj.m[i][j] *= inv;
  }
  *this = adj;
  return Keel::kSuccess;
}

Keel::kwResult kwMatrix44f::invertAffine(const kwMatrix44f& src) {
  const float (*s)[4] = src.m;
  // The six products of the 3x3 determinant, split by sign, so that a
  // determinant lost in cancellation can be told from a small one.
  const float products[6] = {
      s[0][0] * s[1][1] * s[2][2],  s[0][1] * s[1][2] * s[2][0],  s[0][2] * s[1][0] * s[2][1],
      -s[0][2] * s[1][1] * s[2][0], -s[0][1] * s[1][0] * s[2][2], -s[0][0] * s[1][2] * s[2][1]};
  float pos = 0.0f, neg = 0.0f;
  for (float p : products) {
    if (p >= 0.0f) {
      pos += p;
    } else {
      neg += p;
    }
  }
  const float det = pos + neg;
  // An all-zero 3x3 part makes the ratio 0/0; that case takes the general
  // path too (which then fails).
  if (!(std::fabs(det / (pos - neg)) >= kwMathEpsilonW)) return invert(src);

  const float inv = 1.0f / det;
  kwMatrix44f r;
  // The 3x3 inverse: cofactor matrix transposed, times 1/det.
  r.m[0][0] = (s[1][1] * s[2][2] - s[1][2] * s[2][1]) * inv;
  r.m[1][0] = -(s[1][0] * s[2][2] - s[1][2] * s[2][0]) * inv;
  r.m[2][0] = (s[1][0] * s[2][1] - s[1][1] * s[2][0]) * inv;
  r.m[0][1] = -(s[0][1] * s[2][2] - s[0][2] * s[2][1]) * inv;
  r.m[1][1] = (s[0][0] * s[2][2] - s[0][2] * s[2][0]) * inv;
  r.m[2][1] = -(s[0][0] * s[2][1] - s[0][1] * s[2][0]) * inv;
  r.m[0][2] = (s[0][1] * s[1][2] - s[0][2] * s[1][1]) * inv;
  r.m[1][2] = -(s[0][0] * s[1][2] - s[0][2] * s[1][0]) * inv;
  r.m[2][2] = (s[0][0] * s[1][1] - s[0][1] * s[1][0]) * inv;
  writeInverseTranslation(src, r);
  *this = r;
  return Keel::kSuccess;
}

Keel::kwResult kwMatrix44f::invertOrthogonal(const kwMatrix44f& src) {
  const float (*s)[4] = src.m;
  const float l2 = s[0][0] * s[0][0] + s[0][1] * s[0][1] + s[0][2] * s[0][2];
  if (!(l2 >= kwMathEpsilonW)) return invert(src);
  const float inv = 1.0f / l2;
  kwMatrix44f r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i][j] = s[j][i] * inv;
  }
  writeInverseTranslation(src, r);
  *this = r;
  return Keel::kSuccess;
}

Keel::kwResult kwMatrix44f::invertOrthonormal(const kwMatrix44f& src) {
  kwMatrix44f r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i][j] = src.m[j][i];
  }
  writeInverseTranslation(src, r);
  *this = r;
  return Keel::kSuccess;
}

}  // namespace Math
