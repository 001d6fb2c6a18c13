#include <xmmintrin.h>
#include <emmintrin.h>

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

// a x b in the first three lanes (a.yzx * b.zxy - a.zxy * b.yzx).
inline __m128 cross(__m128 a, __m128 b) {
  const __m128 ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
  const __m128 bzxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
  const __m128 azxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
  const __m128 byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
  return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx));
}

// 2x2 matrices in one register, lanes (m00, m01, m10, m11).
template <int i>
inline __m128 lane(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
}
// a b
inline __m128 mul2(__m128 a, __m128 b) {
  return _mm_add_ps(_mm_mul_ps(a, _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 3, 0))),
                    _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 2, 1, 2))));
}
// adj(a) b
inline __m128 adjMul2(__m128 a, __m128 b) {
  return _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 0, 3, 3)), b),
                    _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 1, 1)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 0, 3, 2))));
}
// a adj(b)
inline __m128 mulAdj2(__m128 a, __m128 b) {
  return _mm_sub_ps(_mm_mul_ps(a, _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 3, 0, 3))),
                    _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 2, 1, 2))));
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
  // The adjoint and the determinant by 2x2 blocks, four lanes at a time:
  // with src = [A B; C D], the blocks of the adjoint are products of the
  // blocks and their 2x2 adjoints, and det = |A||D| + |B||C| - tr(adj(A) B
  // adj(D) C). The same cofactor expansion as buildAdjoint, grouped for the
  // registers.
  const __m128 r0 = _mm_load_ps(src.m[0]), r1 = _mm_load_ps(src.m[1]);
  const __m128 r2 = _mm_load_ps(src.m[2]), r3 = _mm_load_ps(src.m[3]);
  const __m128 a = _mm_movelh_ps(r0, r1), b = _mm_movehl_ps(r1, r0);
  const __m128 c = _mm_movelh_ps(r2, r3), d = _mm_movehl_ps(r3, r2);
  // |A|, |B|, |C|, |D|.
  const __m128 dets = _mm_sub_ps(_mm_mul_ps(_mm_shuffle_ps(r0, r2, 0x88), _mm_shuffle_ps(r1, r3, 0xDD)),
                                 _mm_mul_ps(_mm_shuffle_ps(r0, r2, 0xDD), _mm_shuffle_ps(r1, r3, 0x88)));
  const __m128 detA = lane<0>(dets), detB = lane<1>(dets), detC = lane<2>(dets), detD = lane<3>(dets);
  const __m128 dc = adjMul2(d, c), ab = adjMul2(a, b);
  __m128 x = _mm_sub_ps(_mm_mul_ps(detD, a), mul2(b, dc));
  __m128 w = _mm_sub_ps(_mm_mul_ps(detA, d), mul2(c, ab));
  __m128 y = _mm_sub_ps(_mm_mul_ps(detB, c), mulAdj2(d, ab));
  __m128 z = _mm_sub_ps(_mm_mul_ps(detC, b), mulAdj2(a, dc));
  // tr(ab dc) = ab00 dc00 + ab01 dc10 + ab10 dc01 + ab11 dc11.
  __m128 trace = _mm_mul_ps(ab, _mm_shuffle_ps(dc, dc, _MM_SHUFFLE(3, 1, 2, 0)));
  trace = _mm_add_ps(trace, _mm_movehl_ps(trace, trace));
  trace = _mm_add_ss(trace, _mm_shuffle_ps(trace, trace, _MM_SHUFFLE(1, 1, 1, 1)));
  const float det = _mm_cvtss_f32(_mm_sub_ss(_mm_add_ss(_mm_mul_ss(detA, detD), _mm_mul_ss(detB, detC)), trace));
  if (std::fabs(det) < kwMathFltMin) return Keel::kFailure;
  const __m128 scale = _mm_div_ps(_mm_set_ps(1.0f, -1.0f, -1.0f, 1.0f), _mm_set1_ps(det));
  x = _mm_mul_ps(x, scale);
  y = _mm_mul_ps(y, scale);
  z = _mm_mul_ps(z, scale);
  w = _mm_mul_ps(w, scale);
  _mm_store_ps(m[0], _mm_shuffle_ps(x, y, _MM_SHUFFLE(1, 3, 1, 3)));
  _mm_store_ps(m[1], _mm_shuffle_ps(x, y, _MM_SHUFFLE(0, 2, 0, 2)));
  _mm_store_ps(m[2], _mm_shuffle_ps(z, w, _MM_SHUFFLE(1, 3, 1, 3)));
  _mm_store_ps(m[3], _mm_shuffle_ps(z, w, _MM_SHUFFLE(0, 2, 0, 2)));
  return Keel::kSuccess;
}

Keel::kwResult kwMatrix44f::invertAffine(const kwMatrix44f& src) {
  const float (*s)[4] = src.m;
  const __m128 a0 = _mm_load_ps(s[0]), a1 = _mm_load_ps(s[1]), a2 = _mm_load_ps(s[2]);
  const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 sign = _mm_set1_ps(-0.0f);
  // The halves of a1 x a2 (the first column of the cofactors): its positive
  // terms a1.yzx a2.zxy and negative terms a1.zxy a2.yzx. Times a0 they are
  // the six products of the 3x3 determinant: lanes 0-2 of plus hold
  // m00 m11 m22, m01 m12 m20, m02 m10 m21, those of minus m00 m12 m21,
  // m01 m10 m22, m02 m11 m20 (lane 3, from column 3, is never summed).
  const __m128 a1yzx = _mm_shuffle_ps(a1, a1, _MM_SHUFFLE(3, 0, 2, 1));
  const __m128 a1zxy = _mm_shuffle_ps(a1, a1, _MM_SHUFFLE(3, 1, 0, 2));
  const __m128 a2yzx = _mm_shuffle_ps(a2, a2, _MM_SHUFFLE(3, 0, 2, 1));
  const __m128 a2zxy = _mm_shuffle_ps(a2, a2, _MM_SHUFFLE(3, 1, 0, 2));
  const __m128 up12 = _mm_mul_ps(a1yzx, a2zxy), down12 = _mm_mul_ps(a1zxy, a2yzx);
  const __m128 plus = _mm_mul_ps(a0, up12), minus = _mm_mul_ps(a0, down12);
  // The precision test weighs the determinant against its products: with
  // pos the sum of the non-negative products and neg that of the negative
  // ones, det = pos + neg is the sum of all six and pos - neg the sum of
  // their magnitudes, so neither needs the products sorted by sign. Both
  // sums at once: lanes (det, magnitude) of the folded unpacks.
  const __m128 terms = _mm_sub_ps(plus, minus);
  const __m128 magnitudes = _mm_add_ps(_mm_andnot_ps(sign, plus), _mm_andnot_ps(sign, minus));
  const __m128 lo = _mm_unpacklo_ps(terms, magnitudes);  // t0 g0 t1 g1
  const __m128 hi = _mm_unpackhi_ps(terms, magnitudes);  // t2 g2 -- --
  const __m128 sums = _mm_add_ps(_mm_add_ps(lo, _mm_movehl_ps(lo, lo)), hi);
  const float det = _mm_cvtss_f32(sums);
  const float magnitude = _mm_cvtss_f32(_mm_shuffle_ps(sums, sums, _MM_SHUFFLE(1, 1, 1, 1)));
  // |det / magnitude| < epsilon without the division. The strict test also
  // sends an all-zero 3x3 part (0 against 0), an overflowing one and any
  // not-a-number to the general path, which then decides.
  if (!(std::fabs(det) > kwMathEpsilonW * magnitude)) return invert(src);

  // The 3x3 inverse: the cofactors' columns are the cross products of the
  // source rows; transposed they are the inverse's rows times det. The
  // translation row is -(t . those rows). The reciprocal of det is applied
  // last, so the division runs beside the transpose and the translation.
  __m128 c0 = _mm_sub_ps(up12, down12);
  __m128 c1 = cross(a2, a0);
  __m128 c2 = cross(a0, a1);
  __m128 c3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(c0, c1, c2, c3);  // rows of det x the inverse, w = 0
  const __m128 a3 = _mm_load_ps(s[3]);
  const __m128 t = _mm_mul_ps(_mm_shuffle_ps(a3, a3, _MM_SHUFFLE(0, 0, 0, 0)), c0);
  const __m128 sum = _mm_add_ps(_mm_add_ps(t, _mm_mul_ps(_mm_shuffle_ps(a3, a3, _MM_SHUFFLE(1, 1, 1, 1)), c1)),
                                _mm_mul_ps(_mm_shuffle_ps(a3, a3, _MM_SHUFFLE(2, 2, 2, 2)), c2));
  // (1/det, 1/det, 1/det, 0): column 3 stays exactly 0 even when 1/det is
  // infinite.
  const __m128 scale = _mm_and_ps(_mm_set1_ps(1.0f / det), xyz);
  const __m128 row3 = _mm_or_ps(_mm_and_ps(_mm_mul_ps(sum, _mm_xor_ps(scale, sign)), xyz), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
  _mm_store_ps(m[0], _mm_mul_ps(c0, scale));
  _mm_store_ps(m[1], _mm_mul_ps(c1, scale));
  _mm_store_ps(m[2], _mm_mul_ps(c2, scale));
  _mm_store_ps(m[3], row3);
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
