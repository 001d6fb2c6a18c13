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

// Determinant of the 3x3 minor of s without row r and column c.
float minor3(const kwMatrix44f& s, int r, int c) {
  int rows[3], cols[3];
  for (int i = 0, k = 0; i < 4; ++i) {
    if (i != r) rows[k++] = i;
  }
  for (int j = 0, k = 0; j < 4; ++j) {
    if (j != c) cols[k++] = j;
  }
  const auto e = [&](int i, int j) { return s.m[rows[i]][cols[j]]; };
  return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
         e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
         e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

// out_ij = (-1)^(i+j) x minor of src without row j and column i.
void buildAdjoint(const kwMatrix44f& src, kwMatrix44f& out) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const float v = minor3(src, j, i);
      out.m[i][j] = ((i + j) & 1) ? -v : v;
    }
  }
}

// Cofactor expansion along row 0: det = sum m0j C0j, with C0j = adj_j0.
float determinantFromAdjoint(const kwMatrix44f& src, const kwMatrix44f& adj) {
  return src.m[0][0] * adj.m[0][0] + src.m[0][1] * adj.m[1][0] + src.m[0][2] * adj.m[2][0] +
         src.m[0][3] * adj.m[3][0];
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
  buildAdjoint(*this, adj);
  return determinantFromAdjoint(*this, adj);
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
  buildAdjoint(src, adj);
  const float det = determinantFromAdjoint(src, adj);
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
