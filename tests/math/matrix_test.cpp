/*
 * Builds 4x4 float matrices and compares them with hand-worked elements, with GLM's results, or
 * with products written out in scalar code. The matrices act on row vectors, so the left factor of
 * a product is applied first and translation sits in row 3. Results are compared bit for bit where
 * the arithmetic is pinned down, and within a tolerance where two routes to the same matrix may
 * round differently. Random inputs come from generators with fixed seeds, so a failing iteration
 * can be repeated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "math/constants.h"
#include "math/matrix44.h"
#include "math_test_support.h"

using namespace Math;
using kwtest::kPi;

namespace {

// GLM's column-major, column-vector matrices have the memory layout of our
// row-major, row-vector ones, so the sixteen floats compare one to one.
kwMatrix44f fromGlm(const glm::mat4& g) {
  kwMatrix44f m;
  // GLM's column j becomes row j here: the translation in g[3], for example, lands in m[3][0..2].
  std::memcpy(&m, &g[0][0], sizeof m);
  return m;
}

// Largest element difference relative to the larger magnitude (1 at least).
float relativeDifference(const kwMatrix44f& a, const kwMatrix44f& b) {
  float worst = 0;
  for (int i = 0; i < 16; ++i) {
    const float x = a.m[i / 4][i % 4], y = b.m[i / 4][i % 4];
    // The floor of 1 makes the measure absolute for small elements: 0.001 against 0.002 counts as
    // 0.001, while 100 against 101 counts as 1/101, about 0.0099.
    worst = std::max(worst, std::fabs(x - y) / std::max(1.0f, std::max(std::fabs(x), std::fabs(y))));
  }
  return worst;
}

float det3(const kwMatrix44f& m) { return m.determinant3x3(); }

TEST(MatrixConstruction, ValueCases) {
  kwMatrix44f m;
  // The axis is not normalised.
  m.makeRotation(0.7f, kwVec3f(0, 0, 2));
  // The axis length enters the elements: z = 2 scales the sine term once and the 1 - cos term by z
  // squared = 4. That makes m[2][2] about 1.705, so only a unit axis yields a rotation.
  EXPECT_FLOAT_EQ(m.m[0][1], 2 * std::sin(0.7f));
  EXPECT_FLOAT_EQ(m.m[2][2], 4 * (1 - std::cos(0.7f)) + std::cos(0.7f));

  m.makeRotation(0.3f, -0.5f, 0.9f);
  // The expected values are cos(-0.5) * cos(0.9), cos(-0.5) * sin(0.9) and -sin(-0.5); the first
  // angle, 0.3, does not show in row 0.
  EXPECT_NEAR(m.m[0][0], 0.5455f, 5e-5f);
  EXPECT_NEAR(m.m[0][1], 0.6874f, 5e-5f);
  EXPECT_NEAR(m.m[0][2], 0.4794f, 5e-5f);

  m.makeRotation(0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(kwAlmostEqualf(m, KW_MATRIX44F_IDENTITY, 0.0f));  // m02 may be -0

  m.makePerspectiveProjection(kPi / 2, kPi / 3, 1.5f, 0.5f, 100.0f);  // 60 deg ignored
  // A horizontal angle of 90 degrees gives m[0][0] = 1 / tan(45 deg) = 1, and the aspect ratio
  // gives m[1][1] = 1.5 * 1. The depth terms are -(100 + 0.5) / 99.5 and -2 * 100 * 0.5 / 99.5.
  EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[1][1], 1.5f);
  EXPECT_NEAR(m.m[2][2], -1.01005f, 1e-5f);
  EXPECT_NEAR(m.m[3][2], -1.00503f, 1e-5f);
  EXPECT_EQ(m.m[2][3], -1.0f);
  EXPECT_EQ(m.m[3][3], 0.0f);
  EXPECT_TRUE(m.isPerspectiveProjection());
  m.makePerspectiveProjection(-1.0f, kPi / 3, 1.5f, 0.5f, 100.0f);
  // With a negative first angle the vertical one decides: m[1][1] = 1 / tan(30 deg) = 1.73205, and
  // m[0][0] is that divided by the aspect ratio 1.5.
  EXPECT_NEAR(m.m[1][1], 1.73205f, 1e-5f);
  EXPECT_NEAR(m.m[0][0], 1.1547f, 1e-4f);

  m.makeOrthographicProjection(-1.5f, 2, -0.75f, 1.25f, 0.5f, 100);
  // The diagonal is 2 / 3.5, 2 / 2 and -2 / 99.5, from the widths of the three ranges. Row 3 is
  // minus the sum of each pair of bounds over its width, such as -(2 - 1.5) / 3.5 = -0.142857.
  const kwMatrix44f ortho(0.571429f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.0201005f, 0,  //
                          -0.142857f, -0.25f, -1.01005f, 1);
  EXPECT_TRUE(kwtest::MatrixNear(m, ortho, 1e-6f));
  EXPECT_FALSE(m.isPerspectiveProjection());

  m.makeScale(kwVec3f(2, 3, 4), kwVec3f(0.5f, 0.25f, 0.125f));
  // Shear factors are multiplied by the scale of their row: 3 * 0.5 = 1.5, 4 * 0.25 = 1 and 4 *
  // 0.125 = 0.5. These products are exact in binary, which allows a comparison of bits.
  const kwMatrix44f sheared(2, 0, 0, 0, 1.5f, 3, 0, 0, 1, 0.5f, 4, 0, 0, 0, 0, 1);
  EXPECT_TRUE(kwtest::SameBits(m, sheared));
}

TEST(MatrixConstruction, ProjectionsLookAtAndAxisRotationMatchGlm) {
  kwMatrix44f m;
  m.makePerspectiveProjection(-1.5f, 2, -0.75f, 1.25f, 0.5f, 100);
  EXPECT_LT(relativeDifference(m, fromGlm(glm::frustum(-1.5f, 2.0f, -0.75f, 1.25f, 0.5f, 100.0f))), 1e-6f);
  m.makeOrthographicProjection(-3, 1, -2, 5, -1, 20);
  EXPECT_LT(relativeDifference(m, fromGlm(glm::ortho(-3.0f, 1.0f, -2.0f, 5.0f, -1.0f, 20.0f))), 1e-6f);
  // fovX < 0 takes the vertical field of view, as the reference does.
  m.makePerspectiveProjection(-1.0f, 1.1f, 1.7f, 0.1f, 500.0f);
  EXPECT_LT(relativeDifference(m, fromGlm(glm::perspective(1.1f, 1.7f, 0.1f, 500.0f))), 2e-6f);

  const kwVec3f eye(1, 2, 3), target(-2, 0.5f, -1), up(0.1f, 1, 0.2f);
  m.makeLookAt(eye, target, up);
  const kwMatrix44f ref = fromGlm(glm::lookAtRH(glm::vec3(1, 2, 3), glm::vec3(-2, 0.5f, -1), glm::vec3(0.1f, 1, 0.2f)));
  EXPECT_LT(relativeDifference(m, ref), 1e-6f);
  kwMatrix44f d;
  d.makeLookAtDirection(eye, target - eye, up);
  EXPECT_TRUE(kwtest::MatrixNear(d, m, 1e-6f));
  // Tripling the direction must change nothing, so its length may not reach the matrix.
  d.makeLookAtDirection(eye, (target - eye) * 3.0f, up);
  EXPECT_TRUE(kwtest::MatrixNear(d, m, 1e-6f));
  // Up parallel to the view direction: the s and u columns are zero.
  d.makeLookAtDirection(eye, kwVec3f(0, 2, 0), kwVec3f(0, 1, 0));
  // The cross product of (0, 2, 0) and (0, 1, 0) is zero and has to stay zero instead of becoming
  // NaN through a division by its length. The third column still holds the negated unit direction,
  // hence the -1 below.
  EXPECT_EQ(d.m[0][0], 0.0f);
  EXPECT_EQ(d.m[1][1], 0.0f);
  EXPECT_EQ(d.m[1][2], -1.0f);

  kwtest::Rng rng(3);
  for (int i = 0; i < 100; ++i) {
    const float a = rng.uniform(-2 * kPi, 2 * kPi);
    // The axis has to be of unit length for this comparison, because glm::rotate normalises its
    // axis and makeRotation does not.
    const kwVec3f axis = rng.unitVec3();
    m.makeRotation(a, axis);
    const kwMatrix44f g = fromGlm(glm::rotate(glm::mat4(1.0f), a, glm::vec3(axis.x, axis.y, axis.z)));
    ASSERT_TRUE(kwtest::MatrixNear(m, g, 2e-6f)) << i;
  }
}

// Rotations built every way are orthonormal with determinant +1, and they
// agree with each other.
TEST(MatrixRotations, AreProperAndAgree) {
  kwtest::Rng rng(11);
  for (int i = 0; i < 300; ++i) {
    kwMatrix44f euler, axisAngle, fromQuat, fromTo;
    euler.makeRotation(rng.uniform(-kPi, kPi), rng.uniform(-kPi, kPi), rng.uniform(-kPi, kPi));
    const float a = rng.uniform(-kPi, kPi);
    const kwVec3f axis = rng.unitVec3();
    axisAngle.makeRotation(a, axis);
    kwQuaternionf q;
    q.setRotation(a, axis);
    // Tripling a quaternion makes its quadratic terms nine times as large, so this matches
    // axisAngle only if makeQuaternion divides the length out.
    fromQuat.makeQuaternion(kwQuaternionf(q.x * 3, q.y * 3, q.z * 3, q.w * 3));  // not unit
    ASSERT_TRUE(kwtest::MatrixNear(fromQuat, axisAngle, 2e-6f));

    const kwVec3f from = rng.unitVec3(), to = rng.unitVec3();
    fromTo.makeRotation(from, to);
    kwVec3f turned;
    turned.transformVector(from, fromTo);
    ASSERT_TRUE(kwtest::Vec3Near(turned, to, 1e-5f));

    for (const kwMatrix44f* r : {&euler, &axisAngle, &fromQuat, &fromTo}) {
      kwMatrix44f rt, p;
      rt.transpose(*r);
      // A product with the transpose equal to the identity shows orthonormal rows, but a mirror
      // passes that too; the determinant of +1 rules it out.
      p.multiply(*r, rt);
      ASSERT_TRUE(kwtest::MatrixNear(p, KW_MATRIX44F_IDENTITY, 1e-5f));
      ASSERT_NEAR(det3(*r), 1.0f, 1e-5f);
    }
  }
}

TEST(MatrixRotations, BetweenEqualAndOppositeDirections) {
  kwMatrix44f m;
  m.makeRotation(kwVec3f(0, 1, 0), kwVec3f(0, 1, 0));
  EXPECT_TRUE(kwtest::SameBits(m, KW_MATRIX44F_IDENTITY));
  // Along X the axis to x X vanishes and to x Y is used.
  m.makeRotation(kwVec3f(1, 0, 0), kwVec3f(-1, 0, 0));
  // Here to is (-1, 0, 0), and to x Y = (0, 0, -1), so the result is a half turn about z: x and y
  // change sign and z stays.
  EXPECT_TRUE(kwtest::MatrixNear(m, kwMatrix44f(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 1e-6f));
  kwtest::Rng rng(5);
  for (int i = 0; i < 100; ++i) {
    const kwVec3f to = rng.unitVec3();
    // Exactly and nearly opposite pairs still turn from into to.
    const kwVec3f nudged = -to + rng.vec3(-1e-4f, 1e-4f);
    for (const kwVec3f& from : {-to, nudged * (1.0f / std::sqrt(nudged.lengthSquared()))}) {
      m.makeRotation(from, to);
      kwVec3f turned;
      turned.transformVector(from, m);
      // The nudge is at most about 1.7e-4 long, so even an exact half turn used for a nearly
      // opposite pair stays within this tolerance.
      ASSERT_TRUE(kwtest::Vec3Near(turned, to, 2e-3f)) << i;
      ASSERT_NEAR(det3(m), 1.0f, 1e-4f);
    }
  }
}

TEST(MatrixProducts, MultiplyIsTheSpecifiedChainAndAliasSafe) {
  kwtest::Rng rng(17);
  for (int i = 0; i < 50; ++i) {
    const kwMatrix44f a = rng.matrix(-4, 4), b = rng.matrix(-4, 4);
    kwMatrix44f want;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        // The terms are added one statement at a time, from first to last. Float addition is not
        // associative, so a multiply that sums in another order can differ in the last bit and
        // fail SameBits.
        float s = a.m[r][0] * b.m[0][c];
        s = s + a.m[r][1] * b.m[1][c];
        s = s + a.m[r][2] * b.m[2][c];
        s = s + a.m[r][3] * b.m[3][c];
        want.m[r][c] = s;
      }
    }
    kwMatrix44f out;
    out.multiply(a, b);
    ASSERT_TRUE(kwtest::SameBits(out, want));
    kwMatrix44f asA = a;
    // With the left factor as destination, writing element 0 of a row early would spoil the
    // remaining columns of that row. With the right factor, below, writing row 0 early would spoil
    // rows 1 to 3.
    asA.multiply(asA, b);
    ASSERT_TRUE(kwtest::SameBits(asA, want));
    kwMatrix44f asB = b;
    asB.multiply(a, asB);
    ASSERT_TRUE(kwtest::SameBits(asB, want));
    kwMatrix44f pre = b;
    pre.preMultiply(a);
    ASSERT_TRUE(kwtest::SameBits(pre, want));
    kwMatrix44f sq = a, sqWant;
    sqWant.multiply(a, a);
    sq.multiply(sq, sq);
    ASSERT_TRUE(kwtest::SameBits(sq, sqWant));
  }
}

TEST(MatrixProducts, EditsEqualProductsWithBuiltMatrices) {
  kwtest::Rng rng(19);
  const kwMatrix44f base = rng.matrix(-3, 3);
  const kwVec3f v(1.5f, -2, 0.75f);
  kwMatrix44f t, s, r, want, got;
  t.makeTranslation(v);
  s.makeScale(v);
  r.makeRotation(0.6f, kwVec3f(0, 0.6f, 0.8f));
  struct Case {
    const char* name;
    void (*edit)(kwMatrix44f&, const kwVec3f&);
    const kwMatrix44f* op;
    bool pre;
  };
  // The lambdas give the edits one signature; the rotation ones ignore the vector and repeat the
  // angle and axis that built r. The last field says on which side of base the built matrix is
  // multiplied.
  const Case cases[] = {
      {"preTranslation", [](kwMatrix44f& m, const kwVec3f& x) { m.preTranslation(x); }, &t, true},
      {"postTranslation", [](kwMatrix44f& m, const kwVec3f& x) { m.postTranslation(x); }, &t, false},
      {"preScale", [](kwMatrix44f& m, const kwVec3f& x) { m.preScale(x); }, &s, true},
      {"postScale", [](kwMatrix44f& m, const kwVec3f& x) { m.postScale(x); }, &s, false},
      {"preRotation", [](kwMatrix44f& m, const kwVec3f&) { m.preRotation(0.6f, kwVec3f(0, 0.6f, 0.8f)); }, &r, true},
      {"postRotation", [](kwMatrix44f& m, const kwVec3f&) { m.postRotation(0.6f, kwVec3f(0, 0.6f, 0.8f)); }, &r, false},
  };
  for (const Case& c : cases) {
    got = base;
    c.edit(got, v);
    if (c.pre) {
      want.multiply(*c.op, base);
    } else {
      want.multiply(base, *c.op);
    }
    EXPECT_TRUE(kwtest::MatrixNear(got, want, 1e-5f)) << c.name;
  }
  // setScale and setRotation touch only their elements.
  got = base;
  got.setRotation(0.6f, kwVec3f(0, 0.6f, 0.8f));
  for (int j = 0; j < 4; ++j) EXPECT_EQ(got.m[3][j], base.m[3][j]);
  EXPECT_EQ(got.m[0][3], base.m[0][3]);
  // Only the diagonal and the elements below it are written, so m[0][1] still holds the value
  // setRotation put there.
  got.setScale(kwVec3f(1, 2, 3), kwVec3f(0, 0, 0));
  EXPECT_EQ(got.m[0][1], r.m[0][1]);  // upper triangle kept
  EXPECT_EQ(got.m[1][0], 0.0f);
}

TEST(MatrixProducts, ElementwiseDivideAndSubtract) {
  kwtest::Rng rng(23);
  // The divisors start at 0.5, which keeps the quotients finite and the relative tolerance
  // meaningful.
  const kwMatrix44f a = rng.matrix(-10, 10), b = rng.matrix(0.5f, 10);
  kwMatrix44f q, d;
  q.divide(a, b);
  d.subtract(a, b);
  for (int i = 0; i < 16; ++i) {
    const float x = a.m[i / 4][i % 4], y = b.m[i / 4][i % 4];
    EXPECT_NEAR(q.m[i / 4][i % 4], x / y, std::fabs(x / y) * 2e-5f);  // about 16 bits
    // A subtraction is a single correctly rounded operation, so it is held to exact equality,
    // unlike the quotient.
    EXPECT_EQ(d.m[i / 4][i % 4], x - y);
  }
}

TEST(MatrixCompare, ToleranceZeroAndNotANumber) {
  kwMatrix44f a = KW_MATRIX44F_IDENTITY, b = KW_MATRIX44F_IDENTITY;
  EXPECT_TRUE(kwAlmostEqualf(a, b, 0.0f));
  b.m[2][1] = 1e-7f;
  EXPECT_FALSE(kwAlmostEqualf(a, b, 0.0f));
  // The difference equals the tolerance here, so the bound is inclusive.
  EXPECT_TRUE(kwAlmostEqualf(a, b, 1e-7f));
  // Comparisons with NaN are false, so the test must ask whether a difference is within tolerance;
  // asking whether it exceeds it would let NaN pass.
  b.m[2][1] = NAN;
  EXPECT_FALSE(kwAlmostEqualf(a, b, 1e30f));
}

}  // namespace
