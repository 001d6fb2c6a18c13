/*
 * Tests quaternions and the ray against the matrix code and against a slerp computed in double
 * precision. The rotation cases pair the quaternion methods with the matrix builders, so a sign or
 * order changed on one side alone shows as a mismatch. The blend cases cover the approximate
 * slerp, the plain blends and the inverse. The slerp threshold is static and shared by the whole
 * process, so a case that changes it has to put it back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/constants.h"
#include "math/matrix44.h"
#include "math/quaternion.h"
#include "math/ray.h"
#include "math_test_support.h"

using namespace Math;
using kwtest::kPi;

namespace {

::testing::AssertionResult QuatNear(const kwQuaternionf& a, const kwQuaternionf& b, float tol) {
  // The components are compared as they stand, so q and -q count as different although they rotate
  // alike. Cases where the sign may differ compare matrices or the absolute dot product.
  return kwtest::Vec4Near(kwVec4f(a.x, a.y, a.z, a.w), kwVec4f(b.x, b.y, b.z, b.w), tol);
}

TEST(QuaternionRotation, BetweenTwoDirections) {
  kwQuaternionf q;
  q.setRotation(kwVec3f(0, 0, 1), kwVec3f(0, 0, 1));
  EXPECT_EQ(q, kwQuaternionf(0, 0, 0, 1));
  q.setRotation(kwVec3f(1, 0, 0), kwVec3f(0, 1, 0));
  // z is negative for the turn from x to y: in this convention the vector part is minus the axis
  // times the sine of half the angle. The transform below confirms the direction.
  EXPECT_TRUE(QuatNear(q, kwQuaternionf(0, 0, -0.70710677f, 0.70710677f), 1e-7f));
  kwVec3f v;
  q.transformVector(kwVec3f(1, 0, 0), v);
  EXPECT_TRUE(kwtest::Vec3Near(v, kwVec3f(0, 1, 0), 1e-6f));

  // Opposite directions: a half turn about a direction perpendicular to second.
  const kwVec3f second(0.48f, 0.6f, 0.64f);
  q.setRotation(-second, second);
  // The half angle is pi / 2, and the cosine of that angle rounded to float is this small negative
  // number, not zero.
  EXPECT_EQ(q.w, -4.371139e-08f);
  const kwVec3f axis(q.x, q.y, q.z);
  // Many axes are perpendicular to second, so only the right angle and the unit length are
  // required, not a certain axis.
  EXPECT_NEAR(axis.dot(second), 0.0f, 1e-6f);
  EXPECT_NEAR(axis.lengthSquared(), 1.0f, 1e-6f);
  q.transformVector(-second, v);
  EXPECT_TRUE(kwtest::Vec3Near(v, second, 1e-5f));

  kwtest::Rng rng(301);
  for (int i = 0; i < 300; ++i) {
    const kwVec3f a = rng.unitVec3(), b = rng.unitVec3();
    q.setRotation(a, b);
    q.transformVector(a, v);
    // Nearly opposite pairs divide by a small sqrt(2 (1 + d)).
    ASSERT_TRUE(kwtest::Vec3Near(v, b, 2e-5f + 2e-6f / (1 + a.dot(b)))) << i;
  }
}

// The quaternion conventions tie to the matrices: R(setRotation) equals the
// matrix builders, transformVector equals v x R(q).
TEST(QuaternionRotation, AgreesWithMatrices) {
  kwtest::Rng rng(303);
  for (int i = 0; i < 300; ++i) {
    const float a = rng.uniform(-kPi, kPi), b = rng.uniform(-kPi, kPi), c = rng.uniform(-kPi, kPi);
    kwQuaternionf q;
    q.setRotation(a, b, c);
    kwMatrix44f fromQ, euler;
    q.getMatrix(fromQ);
    euler.makeRotation(a, b, c);
    ASSERT_TRUE(kwtest::MatrixNear(fromQ, euler, 3e-6f)) << i;

    const kwVec3f v = rng.vec3(-3, 3);
    kwVec3f byQ, byM;
    q.transformVector(v, byQ);
    byM.transformVector(v, euler);
    ASSERT_TRUE(kwtest::Vec3Near(byQ, byM, 2e-5f));

    // A quaternion of length L: transformVector scales by L^2,
    // transformVectorScale by L.
    const float len = rng.uniform(0.5f, 2);
    // Scaling all four components leaves the rotation alone. With len = 2, transformVector returns
    // the rotated vector four times as long and transformVectorScale twice as long.
    const kwQuaternionf s(q.x * len, q.y * len, q.z * len, q.w * len);
    s.transformVector(v, byQ);
    ASSERT_TRUE(kwtest::Vec3Near(byQ, byM * (len * len), 1e-4f));
    s.transformVectorScale(v, byQ);
    ASSERT_TRUE(kwtest::Vec3Near(byQ, byM * len, 1e-4f));

    // Matrix to quaternion and back (every branch of setMatrix is reached).
    kwQuaternionf back;
    back.setMatrix(euler);
    kwMatrix44f again;
    back.getMatrix(again);
    // The matrices are compared, not back with q, because setMatrix may return -q for the same
    // rotation.
    ASSERT_TRUE(kwtest::MatrixNear(again, euler, 1e-5f)) << i;
    ASSERT_NEAR(back.dot(back), 1.0f, 1e-5f);
  }
  // Starting from nines shows an element that setMatrix failed to write.
  kwQuaternionf id(9, 9, 9, 9);
  id.setMatrix(KW_MATRIX44F_IDENTITY);
  EXPECT_EQ(id, kwQuaternionf(0, 0, 0, 1));
  // getRotationPart keeps the other elements.
  kwMatrix44f m = kwtest::Rng(1).matrix(5, 6);
  const kwMatrix44f before = m;
  // Only the upper left 3 x 3 block may change. The checks below look at row 3 and at an element
  // of column 3.
  KW_QUATERNIONF_IDENTITY.getRotationPart(m);
  EXPECT_EQ(m.m[0][0], 1.0f);
  EXPECT_EQ(m.getRow(3), before.getRow(3));
  EXPECT_EQ(m.m[2][3], before.m[2][3]);
}

TEST(QuaternionRotation, EulerAnglesRoundTrip) {
  kwtest::Rng rng(305);
  for (int i = 0; i < 500; ++i) {
    // b stays short of pi / 2 (about 1.5708), where a and c can no longer be told apart. a and c
    // stay short of pi, where a result could jump by a full turn.
    const float a = rng.uniform(-3.1f, 3.1f), b = rng.uniform(-1.5f, 1.5f), c = rng.uniform(-3.1f, 3.1f);
    kwQuaternionf q;
    q.setRotation(a, b, c);
    float x, y, z;
    q.getRotation(x, y, z);
    // The tolerance is wide because near b = 1.5 the cosine is only about 0.07, which magnifies
    // the rounding errors in the other two angles.
    ASSERT_NEAR(x, a, 3e-4f) << i;
    ASSERT_NEAR(y, b, 3e-4f) << i;
    ASSERT_NEAR(z, c, 3e-4f) << i;
  }
  // Gimbal lock (the computed m02 exactly +1 or -1) on either side: c = 0
  // and the angles reproduce the rotation.
  for (const kwQuaternionf& q : {kwQuaternionf(0.5f, 0.5f, 0.5f, 0.5f), kwQuaternionf(0.5f, -0.5f, -0.5f, 0.5f)}) {
    float x, y, z;
    q.getRotation(x, y, z);
    EXPECT_EQ(z, 0.0f);
    EXPECT_NEAR(std::fabs(y), kPi / 2, 1e-6f);
    kwQuaternionf back;
    back.setRotation(x, y, z);
    // Many angle triples describe a locked rotation, so the quaternion is rebuilt and compared.
    // The absolute value accepts -q.
    EXPECT_NEAR(std::fabs(back.dot(q)), 1.0f, 1e-6f) << y;
  }
}

// Exact slerp in double precision.
kwQuaternionf exactSlerp(float t, const kwQuaternionf& a, kwQuaternionf b) {
  // b and -b are the same rotation, so a negative dot product negates b and the blend takes the
  // shorter arc.
  double c = a.dot(b);
  if (c < 0) {
    b = kwQuaternionf(-b.x, -b.y, -b.z, -b.w);
    c = -c;
  }
  // The weights divide by s, so a and b must not be parallel. For perpendicular inputs th is pi /
  // 2, and at t = 0.5 both weights are 0.7071.
  const double th = std::acos(c), s = std::sin(th);
  const double wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
  return kwQuaternionf(float(wa * a.x + wb * b.x), float(wa * a.y + wb * b.y),
                       float(wa * a.z + wb * b.z), float(wa * a.w + wb * b.w));
}

TEST(QuaternionBlend, SlerpStaysNearTheExactBlend) {
  kwtest::Rng rng(307);
  int checked = 0;
  while (checked < 2000) {
    const kwQuaternionf a = rng.unitQuaternion(), b = rng.unitQuaternion();
    // Closer pairs come near the 0.08 threshold, within which slerp switches to the plain blend
    // and the error bound below does not apply. Skipped pairs are not counted, so 2000 are really
    // checked.
    if (std::fabs(a.dot(b)) > 0.92f) continue;
    ++checked;
    const float t = rng.uniform(0, 1);
    kwQuaternionf r;
    r.slerp(t, a, b);
    // Each weight is within 0.0014 of exact and each component is at most 1.
    ASSERT_TRUE(QuatNear(r, exactSlerp(t, a, b), 2 * 0.0014f)) << checked;
  }
}

TEST(QuaternionBlend, SlerpEdgeCases) {
  const kwQuaternionf a(0, 0, 0, 1), b(1, 0, 0, 0);  // perpendicular
  kwQuaternionf r;
  r.slerp(0, a, b);
  // Even at t = 0 the result is not exactly a, because the weights are approximations. They are
  // off by about 0.00137, inside the 0.0014 used above.
  EXPECT_TRUE(QuatNear(r, kwQuaternionf(-0.0013659477f, 0, 0, 0.99863404f), 1e-7f));
  // a . b < 0 blends toward -b.
  const kwQuaternionf nb(-0.6f, 0, 0, -0.8f);
  kwQuaternionf toward;
  r.slerp(0.5f, a, nb);
  toward.slerp(0.5f, a, kwQuaternionf(0.6f, 0, 0, 0.8f));
  EXPECT_EQ(r, toward);
  // Within the threshold: the plain blend, not normalised.
  const kwQuaternionf c(0.2f, 0, 0, 0.98f);  // 1 - a.c = 0.02
  r.slerp(0.5f, a, c);
  // The midpoint of each component: (0 + 0.2) / 2 = 0.1 and (1 + 0.98) / 2 = 0.99.
  EXPECT_EQ(r, kwQuaternionf(0.1f, 0, 0, 0.99f));
  EXPECT_EQ(kwQuaternionf::getSlerpThreshold(), 0.08f);
  kwQuaternionf::readSettings();  // no settings registry yet: unchanged
  EXPECT_EQ(kwQuaternionf::getSlerpThreshold(), 0.08f);
  // With a threshold of zero the same pair, 0.02 apart, no longer takes the plain blend.
  kwQuaternionf::setSlerpThreshold(0.0f);
  r.slerp(0.5f, a, c);
  EXPECT_NE(r, kwQuaternionf(0.1f, 0, 0, 0.99f));
  // Later cases in this process expect the old value. The checks above are EXPECTs, which do not
  // leave the case, so this line is reached even when one fails.
  kwQuaternionf::setSlerpThreshold(0.08f);
}

TEST(QuaternionBlend, LerpIsUnitAndInverseUndoes) {
  kwtest::Rng rng(309);
  for (int i = 0; i < 200; ++i) {
    const kwQuaternionf a = rng.unitQuaternion(), b = rng.unitQuaternion();
    kwQuaternionf r, f;
    r.lerp(rng.uniform(0, 1), a, b);
    ASSERT_NEAR(r.dot(r), 1.0f, 1e-6f);
    f.fastInterpolation(0.5f, a, b);
    // The exact comparison pins a plain component blend, with no normalising and no turn toward -b
    // when the dot product is negative.
    ASSERT_EQ(f, kwQuaternionf(a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f,
                               a.z + (b.z - a.z) * 0.5f, a.w + (b.w - a.w) * 0.5f));
    // The length is 3, so the inverse has to divide by the squared length 9. A bare conjugate
    // would make the product nine times the identity.
    const kwQuaternionf s(a.x * 3, a.y * 3, a.z * 3, a.w * 3);
    kwQuaternionf inv;
    inv.invert(s);
    ASSERT_TRUE(QuatNear(kwQuaternionProduct(s, inv), KW_QUATERNIONF_IDENTITY, 1e-6f));
  }
  kwQuaternionf z;
  z.invert(kwQuaternionf(0, 0, 0, 0));
  // A zero quaternion has no inverse, and the result is NaN, not a zero or identity value.
  EXPECT_TRUE(std::isnan(z.w));
}

TEST(Ray, MakeAndTransform) {
  kwRay ray;
  EXPECT_EQ(ray._dir, kwVec3f(0, 1, 0));
  ray.make(kwVec3f(1, 2, 3), kwVec3f(1, 2, 7));
  EXPECT_EQ(ray._pos, kwVec3f(1, 2, 3));
  EXPECT_EQ(ray._dir, kwVec3f(0, 0, 1));
  // The direction is stored as a unit vector and the distance 7 - 3 = 4 goes into _len.
  EXPECT_FLOAT_EQ(ray._len, 4.0f);

  kwMatrix44f m, s, r;
  s.makeScale(2.0f);
  r.makeRotation(kPi / 2, kwVec3f(1, 0, 0));
  m.multiply(s, r);
  m.postTranslation(kwVec3f(10, 0, 0));
  ray.transform(m);
  kwVec3f start, end;
  m.transformPoint(kwVec3f(1, 2, 3), start);
  m.transformPoint(kwVec3f(1, 2, 7), end);
  EXPECT_TRUE(kwtest::Vec3Near(ray._pos, start, 1e-5f));
  // The scale of 2 goes into the length, 4 x 2 = 8. The direction has to stay a unit vector for
  // the end point below to come out right.
  EXPECT_NEAR(ray._len, 8.0f, 1e-5f);
  EXPECT_TRUE(kwtest::Vec3Near(ray._pos + ray._dir * ray._len, end, 1e-5f));

  // Two equal points: zero direction, length sqrt(FLT_MIN); it stays zero.
  ray.make(kwVec3f(5, 5, 5), kwVec3f(5, 5, 5));
  EXPECT_EQ(ray._dir, kwVec3f(0, 0, 0));
  EXPECT_FLOAT_EQ(ray._len, 1.0842022e-19f);
  ray.transform(m);
  // Transforming a direction of length zero must not turn it into NaN.
  EXPECT_EQ(ray._dir, kwVec3f(0, 0, 0));
}

}  // namespace
