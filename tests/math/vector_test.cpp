/*
 * Checks the vector types and math constants: layouts, region codes, normals, reflection, matrix
 * transforms, curves and swizzles. Methods write their result into the object they are called on,
 * and some cases pass that same object as an argument, which those methods must allow. Vectors are
 * rows multiplied from the left, so a matrix keeps its translation in row 3 and column 3 produces
 * w.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "math/constants.h"
#include "math/matrix44.h"
#include "math/region.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "math_test_support.h"

using namespace Math;

namespace {

TEST(MathConstants, HoldTheirValuesAndLayouts) {
  // The sizes equal the sum of the components, which leaves no room for padding.
  static_assert(sizeof(kwVec2f) == 8 && sizeof(kwVec3f) == 12 && sizeof(kwVec4f) == 16);
  static_assert(sizeof(kwVec4i) == 16 && sizeof(kwVec4uc) == 4 && sizeof(kwQuaternionf) == 16);
  static_assert(alignof(kwVec4fSlot) == 16);
  EXPECT_EQ(KW_VEC3F_ONE, kwVec3f(1, 1, 1));
  EXPECT_EQ(KW_VEC4F_UNIT_W, kwVec4f(0, 0, 0, 1));
  EXPECT_EQ(KW_QUATERNIONF_IDENTITY, kwQuaternionf(0, 0, 0, 1));
  EXPECT_EQ(KW_COLOUR_BLACK, kwVec4uc(0, 0, 0, 255));
  kwMatrix44f id;
  id.makeIdentity();
  // The bits are compared because == would accept -0.0f in place of 0.0f.
  EXPECT_TRUE(kwtest::SameBits(id, KW_MATRIX44F_IDENTITY));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(KW_MATRIX44F_ZERO.m[i / 4][i % 4], 0.0f);
    // i counts through the rows of four, so the diagonal elements are 0, 5, 10 and 15, the
    // multiples of 5.
    EXPECT_EQ(KW_MATRIX44D_IDENTITY.m[i / 4][i % 4], i % 5 == 0 ? 1.0 : 0.0);
  }
  // Byte order of the byte colour: red at the lowest address.
  const kwVec4uc c(1, 2, 3, 4);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&c)[0], 1);
}

TEST(VectorRegions, FloatComparisonsAndSignBits) {
  struct Case {
    float x, y, z;
    // The codes add 4, 2 and 1 for negative x, y and z, or 2 and 1 for the quadrant. The two- and
    // three-component vectors compare with zero, while kwVec4f looks at the sign bit. They part
    // only at -0.0f: three negative zeros give octant 0 in the first form and 7 in the second.
    unsigned quadrant3, octant3, quadrant4, octant4;
  };
  const Case cases[] = {
      {1, 1, 1, 0, 0, 0, 0},        {-1, 1, 1, 2, 4, 2, 4},   {1, -1, -1, 1, 3, 1, 3},
      {-1, -1, -1, 3, 7, 3, 7},     {-0.0f, -0.0f, -0.0f, 0, 0, 3, 7},
      {0.0f, -2.0f, -0.0f, 1, 2, 1, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kwVec2f(c.x, c.y).getQuadrant(), c.quadrant3);
    EXPECT_EQ(kwVec3f(c.x, c.y, c.z).getQuadrant(), c.quadrant3);
    EXPECT_EQ(kwVec3f(c.x, c.y, c.z).getOctant(), c.octant3);
    EXPECT_EQ(kwVec4f(c.x, c.y, c.z, 0).getQuadrant(), c.quadrant4);
    EXPECT_EQ(kwVec4f(c.x, c.y, c.z, 0).getOctant(), c.octant4);
  }
  // Negative x adds 4 and negative z adds 1.
  EXPECT_EQ(KW_MATH_SPATIAL_REGION_XN_YP_ZN, 5u);
}

TEST(VectorGeometry, NormalsPerpendicularsAndCross) {
  kwVec3f n;
  n.makeNormal(kwVec3f(0, 0, 0), kwVec3f(1, 0, 0), kwVec3f(0, 1, 0));
  EXPECT_TRUE(kwtest::Vec3Near(n, kwVec3f(0, 0, 1), 1e-6f));  // (p2 - p1) x (p0 - p1)
  kwVec4f n4;
  n4.makeNormal(kwVec4f(0, 0, 0, 7), kwVec4f(1, 0, 0, 7), kwVec4f(0, 1, 0, 7));
  // The 7s in w take no part in the normal, and the result's w is set to 1.
  EXPECT_TRUE(kwtest::Vec4Near(n4, kwVec4f(0, 0, 1, 1), 1e-6f));
  // Collinear points: zero normal (w = 1 for the four-component form).
  n.makeNormal(kwVec3f(0, 0, 0), kwVec3f(1, 1, 1), kwVec3f(2, 2, 2));
  // The cross product is zero here, and normalising it must give zero instead of NaN.
  EXPECT_EQ(n, kwVec3f(0, 0, 0));
  n4.makeNormal(kwVec4f(0, 0, 0, 0), kwVec4f(1, 1, 1, 0), kwVec4f(2, 2, 2, 0));
  EXPECT_EQ(n4, kwVec4f(0, 0, 0, 1));

  kwtest::Rng rng(7);
  for (int i = 0; i < 200; ++i) {
    const kwVec3f v = rng.unitVec3();
    kwVec3f p;
    p.makePerpendicular(v);
    // Any perpendicular direction will do, so only the right angle and the unit length are
    // checked.
    ASSERT_NEAR(p.dot(v), 0.0f, 1e-5f);
    ASSERT_NEAR(p.lengthSquared(), 1.0f, 1e-5f);
  }
  // Aliasing: this may be an argument.
  kwVec3f a(1, 0, 0);
  // All components must be computed before the first is stored. Writing x = 0 early would lose
  // a.x, and z = a.x * 1 - a.y * 0 would become 0 instead of 1.
  a.cross(a, kwVec3f(0, 1, 0));
  EXPECT_EQ(a, kwVec3f(0, 0, 1));
}

TEST(VectorGeometry, ReflectKeepsVectorsAlongTheNormal) {
  const kwVec3f up(0, 1, 0);
  kwVec3f r;
  r.reflect(up, kwVec3f(1, 2, 3), 1.0f);
  EXPECT_EQ(r, kwVec3f(1, 2, 3));  // n . v > 0
  r.reflect(up, kwVec3f(1, -2, 3), 1.0f);
  // n . v is -2, and (1 + 1) x 2 = 4 is added along n, which takes y from -2 to 2. With a factor
  // of 0 below, only 2 is added and y becomes 0.
  EXPECT_EQ(r, kwVec3f(1, 2, 3));  // mirror
  r.reflect(up, kwVec3f(1, -2, 3), 0.0f);
  EXPECT_EQ(r, kwVec3f(1, 0, 3));  // component along n removed
  kwVec4f r4;
  r4.reflect(kwVec4f(0, 1, 0, 1), kwVec4f(1, -2, 3, 4), 1.0f);
  // The dot product uses x, y and z only and is -2. With w it would be +2, and the vector would be
  // kept. Then 4n is added to all four components, so w becomes 4 + 4 = 8.
  EXPECT_EQ(r4, kwVec4f(1, 2, 3, 8));  // all four components
}

TEST(VectorTransforms, ProjectiveDivideAndItsGuard) {
  kwMatrix44f m;
  m.makeTranslation(kwVec3f(1, 2, 3));
  kwVec3f p;
  p.transformPoint(kwVec3f(1, 1, 1), m);
  EXPECT_EQ(p, kwVec3f(2, 3, 4));  // w' = 1: no divide

  // w' = z: a z of -1e-9 divides by +5e-7, 4 by 4.
  m.makeIdentity();
  // Column 3 now holds only a 1 in row 2, so w' equals the z of the point.
  m.m[2][3] = 1.0f;
  m.m[3][3] = 0.0f;
  // The small w' is replaced by a positive number whatever its sign, so x and z keep their signs.
  p.transformPoint(kwVec3f(1e-9f, 0, -1e-9f), m);
  EXPECT_FLOAT_EQ(p.x, 1e-9f / 5e-7f);
  EXPECT_FLOAT_EQ(p.z, -1e-9f / 5e-7f);
  p.transformPoint(kwVec3f(2, 4, 4), m);
  EXPECT_TRUE(kwtest::Vec3Near(p, kwVec3f(0.5f, 1, 1), 1e-7f));

  kwMatrix44f r;
  r.makeRotation(kwtest::kPi / 2, kwVec3f(0, 0, 1));
  r.m[3][0] = 10;
  kwVec4f v(1, 0, 0, 0.25f);
  v.transformVector(v, r);
  EXPECT_TRUE(kwtest::Vec4Near(v, kwVec4f(0, 1, 0, 0.25f), 1e-6f));  // w kept, no translation
  kwVec4f q(1, 0, 0, 5);
  q.transformPoint3(q, r);
  // The input's 5 is treated as 1, so the translation is added once: x = 0 + 10.
  EXPECT_TRUE(kwtest::Vec4Near(q, kwVec4f(10, 1, 0, 1), 1e-6f));  // w ignored
  q = kwVec4f(1, 0, 0, 2);
  q.transformPoint(q, r);
  // Here w counts: the translation is multiplied by 2, giving x = 20, and w stays 2.
  EXPECT_TRUE(kwtest::Vec4Near(q, kwVec4f(20, 1, 0, 2), 1e-6f));  // full 4x4
}

TEST(VectorInterpolation, CurvesMeetTheirEndsAndDerivative) {
  const kwVec3f p0(0, 0, 0), p1(1, 2, 0), p2(3, 2, 1), p3(4, 0, 2);
  kwVec3f v;
  v.bezierInterpolate(0, p0, p1, p2, p3);
  EXPECT_EQ(v, p0);
  v.bezierInterpolate(1, p0, p1, p2, p3);
  EXPECT_EQ(v, p3);
  v.catmullRomInterpolate(0, p0, p1, p2, p3);
  // The Catmull-Rom curve runs from p1 to p2. The outer points only shape its tangents, whereas
  // the Bezier curve above runs from p0 to p3.
  EXPECT_EQ(v, p1);
  v.catmullRomInterpolate(1, p0, p1, p2, p3);
  EXPECT_EQ(v, p2);
  // Over the whole interval: the curve in its power form, computed in
  // double, 1/2 [2 p1 + (p2 - p0) t + (2 p0 - 5 p1 + 4 p2 - p3) t^2 +
  // (3 p1 - p0 - 3 p2 + p3) t^3]; its tangent at the ends is (p2 - p0) / 2
  // and (p3 - p1) / 2.
  auto component = [](const kwVec3f& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
  auto reference = [&](double u, int axis) {
    const double a = component(p0, axis), b = component(p1, axis), c = component(p2, axis), d = component(p3, axis);
    return 0.5 * (2 * b + (c - a) * u + (2 * a - 5 * b + 4 * c - d) * u * u + (3 * b - a - 3 * c + d) * u * u * u);
  };
  for (int i = 0; i <= 64; ++i) {
    const float u = static_cast<float>(i) / 64.0f;
    v.catmullRomInterpolate(u, p0, p1, p2, p3);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(component(v, axis), reference(u, axis), 1e-5) << "t " << u << " axis " << axis;
  }
  // A power of two keeps e, 1 - e and 1 / e exact in float, so the difference quotients below
  // carry no error from the step itself.
  const float e = 1.0f / 1024.0f;
  kwVec3f start, end;
  start.catmullRomInterpolate(e, p0, p1, p2, p3);
  end.catmullRomInterpolate(1.0f - e, p0, p1, p2, p3);
  EXPECT_TRUE(kwtest::Vec3Near((start - p1) * (1.0f / e), (p2 - p0) * 0.5f, 5e-3f));
  EXPECT_TRUE(kwtest::Vec3Near((p2 - end) * (1.0f / e), (p3 - p1) * 0.5f, 5e-3f));
  // One third of the derivative, checked against a central difference.
  const float t = 0.3f, h = 1e-3f;
  kwVec3f a, b;
  a.bezierInterpolate(t + h, p0, p1, p2, p3);
  b.bezierInterpolate(t - h, p0, p1, p2, p3);
  v.bezierDerivativeInterpolate(t, p0, p1, p2, p3);
  // The method leaves out the factor 3 of a cubic's derivative, so a caller who needs the real
  // slope has to multiply by it.
  EXPECT_TRUE(kwtest::Vec3Near(v * 3.0f, (a - b) * (1.0f / (2 * h)), 2e-3f));
  kwVec4f l;
  l.lerp(0.25f, kwVec4f(0, 0, 0, 0), kwVec4f(4, 8, -4, 1));
  EXPECT_EQ(l, kwVec4f(1, 2, -1, 0.25f));
}

TEST(VectorSwizzles, LettersPickComponents) {
  const kwVec3f v(1, 2, 3);
  // Letters may repeat, and their number decides the result type: three letters on a kwVec2f give
  // a kwVec3f, four a kwVec4f.
  EXPECT_EQ(v.yxzz(), kwVec4f(2, 1, 3, 3));
  EXPECT_EQ(v.zzzx(), kwVec4f(3, 3, 3, 1));
  const kwVec2f w(5, 6);
  EXPECT_EQ(w.yxx(), kwVec3f(6, 5, 5));
  EXPECT_EQ(w.xyyx(), kwVec4f(5, 6, 6, 5));
}

}  // namespace
