/*
 * Tests reading a matrix back into its parts: Euler angles, rotation, scale, shear, translation
 * and frustum, and also the transforming of boxes and point arrays. Most cases build a matrix from
 * known parts, extract them and compare either the parts or, where several sets of parts describe
 * the same matrix, the matrix rebuilt from them. Matrices act on row vectors, so the left factor
 * of a product applies first and the translation sits in row 3. Outputs that should stay untouched
 * are filled with marker values beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/constants.h"
#include "math/matrix44.h"
#include "math/matrix_decomposition.h"
#include "math_test_support.h"

using namespace Math;
using kwtest::kPi;

namespace {

// scale(s, shear) x Euler(r) x translation(t).
kwMatrix44f compose(const kwVec3f& s, const kwVec3f& shear, const kwVec3f& r, const kwVec3f& t) {
  // A shear is multiplied by the scale of its row: with a y scale of 0.5, an xy shear of 0.25
  // appears as 0.125 in m10.
  kwMatrix44f a, b, c;
  a.makeScale(s, shear);
  b.makeRotation(r.x, r.y, r.z);
  c.makeTranslation(t);
  a.multiply(a, b);
  a.multiply(a, c);
  return a;
}

TEST(MatrixEuler, AnglesReadBackTheirRotation) {
  float x, y, z;
  kwMatrix44f m;
  m.makeRotation(0.3f, -0.5f, 0.9f);
  m.getRotation(x, y, z);
  EXPECT_NEAR(x, 0.3f, 1e-5f);
  EXPECT_NEAR(y, -0.5f, 1e-5f);
  EXPECT_NEAR(z, 0.9f, 1e-5f);
  // Every element doubled (m33 = 2): the same angles.
  for (auto& row : m.m) {
    for (float& e : row) e *= 2;
  }
  m.getRotation(x, y, z);
  EXPECT_NEAR(x, 0.3f, 1e-5f);
  EXPECT_NEAR(z, 0.9f, 1e-5f);
  // Gimbal lock (m02 = -1, y = pi/2): z = 0 and x = atan2(m10, m11), which
  // reproduces the rotation.
  m.makeRotation(0.4f, kPi / 2, 0.7f);
  m.m[0][2] = -1;
  m.getRotation(x, y, z);
  EXPECT_NEAR(y, kPi / 2, 1e-6f);
  EXPECT_EQ(z, 0.0f);
  EXPECT_NEAR(x, std::atan2(m.m[1][0], m.m[1][1]), 1e-4f);
  kwMatrix44f back;
  back.makeRotation(x, y, z);
  EXPECT_TRUE(kwtest::MatrixNear(back, m, 1e-3f));
  // The other side (m02 = +1, y = -pi/2) reproduces its rotation as well.
  m.makeRotation(0.4f, -kPi / 2, 0.7f);
  m.getRotation(x, y, z);
  EXPECT_NEAR(y, -kPi / 2, 1e-6f);
  EXPECT_EQ(z, 0.0f);
  back.makeRotation(x, y, z);
  EXPECT_TRUE(kwtest::MatrixNear(back, m, 1e-5f));

  kwtest::Rng rng(201);
  for (int i = 0; i < 500; ++i) {
    // y stays within 1.5, short of pi/2 (about 1.571). This avoids gimbal lock and also the second
    // set of angles that describes the same rotation with y beyond pi/2, so the angles can be
    // compared directly.
    const float a = rng.uniform(-kPi, kPi), b = rng.uniform(-1.5f, 1.5f), c = rng.uniform(-kPi, kPi);
    m.makeRotation(a, b, c);
    m.getRotation(x, y, z);
    ASSERT_NEAR(x, a, 2e-4f) << i;
    ASSERT_NEAR(y, b, 2e-4f) << i;
    ASSERT_NEAR(z, c, 2e-4f) << i;
  }
}

TEST(MatrixExtraction, RotationScaleAndTranslationParts) {
  // The negative x scale mirrors the matrix, yet the extracted rotation must have determinant +1.
  const kwMatrix44f m = compose(kwVec3f(-2, 0.5f, 3), kwVec3f(0, 0, 0), kwVec3f(0.3f, -0.4f, 0.9f),
                                kwVec3f(4, -5, 6));
  // Without full only the 3x3 part is written; the result is a proper rotation.
  kwMatrix44f out = kwtest::Rng(1).matrix(7, 8);
  const kwMatrix44f before = out;
  m.getRotation(out, false);
  EXPECT_NEAR(out.determinant3x3(), 1.0f, 1e-5f);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(out.m[3][j], before.m[3][j]);
  EXPECT_EQ(out.m[0][3], before.m[0][3]);
  m.getRotation(out, true);
  EXPECT_EQ(out.getRow(3), kwVec4f(0, 0, 0, 1));
  EXPECT_EQ(out.m[1][3], 0.0f);

  // getScale: scale (2, 0.5, 3) with a shear of 0.25 in xy.
  const kwMatrix44f sheared = compose(kwVec3f(2, 0.5f, 3), kwVec3f(0.25f, 0, 0),
                                      kwVec3f(0.2f, 0.1f, -0.3f), kwVec3f(1, 2, 3));
  // The scale part is lower triangular. Without full, the three elements above the diagonal are
  // not written and keep their markers.
  kwMatrix44f s = before;
  sheared.getScale(s, false);
  EXPECT_NEAR(s.m[0][0], 2, 1e-5f);
  EXPECT_NEAR(s.m[1][0], 0.125f, 1e-5f);
  EXPECT_NEAR(s.m[1][1], 0.5f, 1e-5f);
  EXPECT_NEAR(s.m[2][2], 3, 1e-5f);
  EXPECT_EQ(s.m[0][1], before.m[0][1]);
  EXPECT_EQ(s.m[0][2], before.m[0][2]);
  EXPECT_EQ(s.m[1][2], before.m[1][2]);
  // Scale x rotation gives back the 3x3 part.
  kwMatrix44f full, rot, product;
  sheared.getScale(full, true);
  sheared.getRotation(rot, true);
  product.multiply(full, rot);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(product.m[i][j], sheared.m[i][j], 1e-5f);
  }

  kwMatrix44f t = before;
  m.getTranslation(t, false);
  EXPECT_EQ(t.getTranslationVector(), kwVec3f(4, -5, 6));
  // Without full only the three offsets in row 3 are written, not m33.
  EXPECT_EQ(t.m[3][3], before.m[3][3]);
  m.getTranslation(t, true);
  kwMatrix44f want;
  want.makeTranslation(kwVec3f(4, -5, 6));
  EXPECT_TRUE(kwtest::SameBits(t, want));
  // The largest magnitude counts, not the largest value: -9 wins over 3.
  EXPECT_EQ(kwMatrix44f(1, -9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3).getMaxElement(), 9.0f);
}

TEST(MatrixDecomposition, WorkedCasesAndFailures) {
  float out[12];
  kwMatrix44f m = compose(kwVec3f(2, 0.5f, 3), kwVec3f(0, 0, 0), kwVec3f(0.3f, -0.4f, 0.9f),
                          kwVec3f(4, -5, 6));
  ASSERT_EQ(m.decompose(out), Keel::kSuccess);
  // Order of the output: translation in 0-2, Euler angles in 3-5, scale in 6-8, shear in 9-11.
  const float want[12] = {4, -5, 6, 0.3f, -0.4f, 0.9f, 2, 0.5f, 3, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(out[i], want[i], 2e-5f) << i;

  m = compose(kwVec3f(-2, 0.5f, 3), kwVec3f(0, 0, 0), kwVec3f(0.3f, -0.4f, 0.9f), kwVec3f(4, -5, 6));
  ASSERT_EQ(m.decompose(out), Keel::kSuccess);
  // A mirroring matrix comes back with all three scales negative. Scale (-2, 0.5, 3) equals (-2,
  // -0.5, -3) followed by (1, -1, -1), which is a half turn about x, so the x angle moves from 0.3
  // to 0.3 - pi.
  EXPECT_NEAR(out[KW_MATH_MATRIX_DECOMPOSITION_SCALE_X], -2, 1e-5f);
  EXPECT_NEAR(out[KW_MATH_MATRIX_DECOMPOSITION_SCALE_Y], -0.5f, 1e-5f);
  EXPECT_NEAR(out[KW_MATH_MATRIX_DECOMPOSITION_SCALE_Z], -3, 1e-5f);
  EXPECT_NEAR(out[KW_MATH_MATRIX_DECOMPOSITION_ROTATE_X], 0.3f - kPi, 1e-5f);

  float untouched[12];
  for (float& f : untouched) f = 42;
  // A zero m33 makes decompose fail.
  m.m[3][3] = 0;
  EXPECT_EQ(m.decompose(untouched), Keel::kFailure);
  kwMatrix44f flat;
  // A zero y scale makes the 3x3 part singular, which fails as well. The 5 in column 3 reveals
  // that decompose changes its matrix before it detects this, so a caller that still needs the
  // matrix must pass a copy.
  flat.makeScale(kwVec3f(1, 0, 1));
  flat.m[1][3] = 5;
  EXPECT_EQ(flat.decompose(untouched), Keel::kFailure);
  EXPECT_EQ(flat.getColumn(3), kwVec4f(0, 0, 0, 1));  // column 3 already reset
  for (float f : untouched) EXPECT_EQ(f, 42);
}

// Decomposition followed by recomposition gives the matrix back, for any
// signs of the scales and any shear.
TEST(MatrixDecomposition, RecomposesRandomTransforms) {
  kwtest::Rng rng(203);
  for (int i = 0; i < 500; ++i) {
    // Scales start at 0.2 to keep clear of singular matrices. Flipping x and z independently gives
    // determinants of both signs.
    kwVec3f s = rng.vec3(0.2f, 4);
    if (rng.uniform(0, 1) < 0.5f) s.x = -s.x;
    if (rng.uniform(0, 1) < 0.5f) s.z = -s.z;
    const kwMatrix44f m = compose(s, rng.vec3(-0.5f, 0.5f), rng.vec3(-3, 3), rng.vec3(-10, 10));
    // decompose writes to its matrix, so it works on a copy and m remains for the comparison.
    kwMatrix44f work = m;
    float d[12];
    ASSERT_EQ(work.decompose(d), Keel::kSuccess);
    const kwMatrix44f back = compose(kwVec3f(d[6], d[7], d[8]), kwVec3f(d[9], d[10], d[11]),
                                     kwVec3f(d[3], d[4], d[5]), kwVec3f(d[0], d[1], d[2]));
    // Matrices are compared, not parts, because a mirrored scale or a y angle beyond pi/2 can come
    // back as different but equivalent numbers. The tolerance grows with the largest element,
    // which translations can bring to 10.
    ASSERT_TRUE(kwtest::MatrixNear(back, m, 2e-4f * std::max(1.0f, m.getMaxElement()))) << i;
  }
}

TEST(MatrixFrustum, ParametersInvertTheProjection) {
  struct Case {
    float l, r, b, t, n, f;
  };
  const Case cases[] = {{-1.5f, 2, -0.75f, 1.25f, 0.5f, 100}, {-1, 1, -1, 1, 1, 10}, {0.1f, 0.4f, -2, -1, 0.05f, 3000}};
  for (const Case& c : cases) {
    kwMatrix44f m;
    m.makePerspectiveProjection(c.l, c.r, c.b, c.t, c.n, c.f);
    float l, r, b, t, n, f;
    m.getFrustumParameters(l, r, b, t, n, f);
    // The far distance comes from 1 + m22, which loses digits as f / n grows.
    const float tol = 1e-6f * c.f * (c.f / c.n);
    EXPECT_NEAR(l, c.l, 1e-4f);
    EXPECT_NEAR(r, c.r, 1e-4f);
    EXPECT_NEAR(b, c.b, 1e-4f);
    EXPECT_NEAR(t, c.t, 1e-4f);
    EXPECT_NEAR(n, c.n, 1e-4f);
    EXPECT_NEAR(f, c.f, tol);
  }
  float v[6] = {7, 7, 7, 7, 7, 7};
  // The identity is not a perspective projection, so the six outputs must keep their 7s.
  KW_MATRIX44F_IDENTITY.getFrustumParameters(v[0], v[1], v[2], v[3], v[4], v[5]);
  for (float x : v) EXPECT_EQ(x, 7);
}

TEST(MatrixFrustum, PlanesAgreeWithClipSpace) {
  kwMatrix44f m;
  m.makePerspectiveProjection(-1, 1, -1, 1, 1, 10);
  kwVec4f p[6];
  m.getFrustumPlanes(p[0], p[1], p[2], p[3], p[4], p[5]);
  // Plane equation at q: zero or positive on the inner side, negative outside.
  const auto side = [&](int i, const kwVec3f& q) { return p[i].x * q.x + p[i].y * q.y + p[i].z * q.z + p[i].w; };
  for (int i = 0; i < 6; ++i) {
    EXPECT_GE(side(i, kwVec3f(0, 0, -5)), 0.0f) << i;
    EXPECT_NEAR(std::sqrt(p[i].dot3(p[i])), 1.0f, 1.0f / 256);
    // The view runs along -z with the far plane at 10, so a point at depth 11 fails only the last
    // plane, p[5].
    EXPECT_EQ(side(i, kwVec3f(0, 0, -11)) < 0, i == 5) << i;
  }
  // Random points: inside all six planes exactly when the clip coordinates
  // lie within -w..w (points near a boundary are skipped).
  kwtest::Rng rng(205);
  m.makePerspectiveProjection(1.2f, -1.0f, 1.3f, 0.5f, 50.0f);
  m.getFrustumPlanes(p[0], p[1], p[2], p[3], p[4], p[5]);
  for (int i = 0; i < 2000; ++i) {
    const kwVec3f q = rng.vec3(-40, 40);
    kwVec4f c;
    m.transformPoint(q, c);
    const float margin = std::fabs(c.w) * 1e-2f;
    // Each distance is positive exactly when the coordinate lies between -w and w. That needs a
    // positive w, so points behind the eye count as outside.
    const float dist[3] = {c.w - std::fabs(c.x), c.w - std::fabs(c.y), c.w - std::fabs(c.z)};
    if (std::fabs(dist[0]) < margin || std::fabs(dist[1]) < margin || std::fabs(dist[2]) < margin) continue;
    const bool inside = dist[0] > 0 && dist[1] > 0 && dist[2] > 0;
    bool allPlanes = true;
    for (int k = 0; k < 6; ++k) allPlanes = allPlanes && side(k, q) >= 0;
    ASSERT_EQ(inside, allPlanes) << i;
  }
}

TEST(MatrixTransforms, BoxHoldsEveryTransformedCornerTightly) {
  kwMatrix44f m;
  // A quarter turn about z swaps the x and y extents: half sizes (1, 2, 3) become (2, 1, 3).
  m.makeRotation(kPi / 2, kwVec3f(0, 0, 1));
  kwVec3f lo(-1, -2, -3), hi(1, 2, 3);
  m.transformAABox(lo, hi);
  EXPECT_TRUE(kwtest::Vec3Near(lo, kwVec3f(-2, -1, -3), 1e-6f));
  EXPECT_TRUE(kwtest::Vec3Near(hi, kwVec3f(2, 1, 3), 1e-6f));

  kwtest::Rng rng(207);
  for (int i = 0; i < 300; ++i) {
    m = rng.affine(false, true);
    // Every third matrix also gets negative scales, which exchange the low and high ends along an
    // axis.
    if (i % 3 == 0) m.preScale(kwVec3f(-1, 1, -0.5f));
    const kwVec3f a = rng.vec3(-5, 5), b = rng.vec3(-5, 5);
    kwVec3f mn(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    kwVec3f mx(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    // transformAABox overwrites its arguments, so the original corners are kept for the check
    // below.
    const kwVec3f c0 = mn, c1 = mx;
    m.transformAABox(mn, mx);
    kwVec3f reachLo(1e30f, 1e30f, 1e30f), reachHi(-1e30f, -1e30f, -1e30f);
    for (int k = 0; k < 8; ++k) {
      // The bits of k pick the low or high end per axis: k = 5 is high x, low y, high z.
      const kwVec3f corner((k & 1) ? c1.x : c0.x, (k & 2) ? c1.y : c0.y, (k & 4) ? c1.z : c0.z);
      kwVec3f q;
      m.transformPoint(corner, q);
      // Box coordinates reach 5, so rounding errors grow with about five times the largest
      // element.
      const float eps = 1e-4f * std::max(1.0f, m.getMaxElement() * 5);
      ASSERT_TRUE(q.x >= mn.x - eps && q.y >= mn.y - eps && q.z >= mn.z - eps) << i;
      ASSERT_TRUE(q.x <= mx.x + eps && q.y <= mx.y + eps && q.z <= mx.z + eps) << i;
      reachLo = kwVec3f(std::min(reachLo.x, q.x), std::min(reachLo.y, q.y), std::min(reachLo.z, q.z));
      reachHi = kwVec3f(std::max(reachHi.x, q.x), std::max(reachHi.y, q.y), std::max(reachHi.z, q.z));
    }
    // Tight: every face is touched by a corner.
    ASSERT_TRUE(kwtest::Vec3Near(reachLo, mn, 1e-3f)) << i;
    ASSERT_TRUE(kwtest::Vec3Near(reachHi, mx, 1e-3f)) << i;
  }
}

TEST(MatrixTransforms, ArraysWalkInStepAndMayWorkInPlace) {
  kwMatrix44f m;
  m.makePerspectiveProjection(-1, 1, -1, 1, 1, 10);
  m.postTranslation(kwVec3f(0.5f, 0, 0));
  kwVec3f pts[3] = {{0, 0, -2}, {1, 1, -5}, {0, 0, 0}};
  kwVec3f want[3];
  // The expected points are computed first, because the array call below overwrites its own input.
  for (int i = 0; i < 3; ++i) m.transformPoint(pts[i], want[i]);
  m.transformPoints(pts, pts, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pts[i], want[i]);
  EXPECT_TRUE(std::isfinite(pts[2].x));  // w' = 0 is replaced by +5e-7

  // The two inputs differ only in w. Ignoring w must give equal results, while the full transform
  // must tell them apart.
  kwVec4f v4[2] = {{1, 2, 3, 0}, {1, 2, 3, 9}};
  kwVec4f out4[2];
  m.transformPointsIgnoringW(v4, out4, 2);
  EXPECT_EQ(out4[0], out4[1]);
  m.transformPoints(v4, out4, 2);
  EXPECT_FALSE(out4[0] == out4[1]);
  m.transformVectors(v4, out4, 2);
  // transformVectors hands the input w on unchanged.
  EXPECT_EQ(out4[1].w, 9.0f);
  kwVec3f sentinel(7, 7, 7);
  // A count of zero must leave the output alone.
  m.transformPoints(&sentinel, &sentinel, 0);
  m.transformVectors(&sentinel, &sentinel, 0);
  EXPECT_EQ(sentinel, kwVec3f(7, 7, 7));
}

}  // namespace
