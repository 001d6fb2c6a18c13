/*
 * Checks the volume classes against small fixed values, except in TransformsCarryMembership, which
 * samples random points and compares signed distances before and after a transform. Several checks
 * load an output with a marker such as (7, 7, 7) first, so that an output left alone can be told
 * from one overwritten with zero.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "volume_test_support.h"

// The volumes' own operations: emptiness, corners, planes built from normals
// and points, plane meeting points and transforms.

using namespace Math;
using namespace kwtest;

namespace {

TEST(VolumeClasses, NewVolumesAndEmptiedVolumes) {
  kwAABox box;
  kwSphere sphere;
  kwHull hull;
  EXPECT_TRUE(box.isEmpty());
  EXPECT_FALSE(box.hasNonzeroVolume());
  EXPECT_TRUE(sphere.isEmpty());
  EXPECT_FALSE(sphere.hasNonzeroVolume());
  EXPECT_TRUE(hull.isEmpty());
  kwVec3f c(9, 9, 9);
  hull.getCenter(c);
  EXPECT_EQ(c, kwVec3f(0, 0, 0));

  // A point's box: not empty, no volume, holds the point.
  box.extendBy(kwVec3f(1, 2, 3));
  EXPECT_FALSE(box.isEmpty());
  EXPECT_FALSE(box.hasNonzeroVolume());
  EXPECT_EQ(box.contains(kwVec3f(1, 2, 3)), KW_MATH_CONTAINMENT_RESULTS_ALL);
  sphere.extendBy(kwVec3f(1, 2, 3));
  EXPECT_EQ(sphere._radius, 0.0f);
  EXPECT_FALSE(sphere.hasNonzeroVolume());

  hull._planes.append(kwVec4f(1, 0, 0, 0));
  const int capacity = hull._planes.getCapacity();
  hull.empty();
  EXPECT_TRUE(hull.isEmpty());
  // empty() drops the planes but keeps the array's capacity for the next fill.
  EXPECT_EQ(hull._planes.getCapacity(), capacity);

  kwBox oriented;
  oriented.empty();
  EXPECT_TRUE(oriented.isEmpty());
  kwAABox unit(kwVec3f(-1, -2, -3), kwVec3f(1, 2, 3));
  oriented.extendBy(&unit);
  EXPECT_TRUE(oriented.hasNonzeroVolume());
  kwVec3f corners[8], expected[8];
  EXPECT_EQ(oriented.getCorners(corners), 0xFFu);
  unit.getCorners(expected);
  // Plane 0 faces +x, so the oriented box lists its corners from the maximum.
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(Vec3Near(corners[k], expected[7 - k], 1e-6f)) << k;
}

TEST(VolumeClasses, AABoxCornersAndRegions) {
  const kwAABox box(kwVec3f(-1, -2, -3), kwVec3f(4, 5, 6));
  kwVec3f corners[8];
  box.getCorners(corners);
  EXPECT_EQ(corners[0], kwVec3f(-1, -2, -3));
  EXPECT_EQ(corners[1], kwVec3f(-1, -2, 6));
  EXPECT_EQ(corners[6], kwVec3f(4, 5, -3));
  // A region number has one bit for each minimum side (4 for x, 2 for y, 1 for z), while a corner
  // number has the same bits for the maximum sides. Region 0 is therefore corner 7, the maximum,
  // and region 7 is corner 0.
  for (unsigned r = 0; r < 8; ++r) {
    kwVec3f c;
    box.getCorner(r, c);
    EXPECT_EQ(c, corners[7 - r]) << r;
  }
  kwVec3f out(7, 7, 7);
  // A region above 7 writes zero to the output instead of leaving it alone.
  box.getCorner(8, out);
  EXPECT_EQ(out, kwVec3f(0, 0, 0));
  box.getCorner(0xFFFFFFFFu, out);
  EXPECT_EQ(out, kwVec3f(0, 0, 0));
  kwVec3f centre;
  box.getCenter(centre);
  EXPECT_EQ(centre, kwVec3f(1.5f, 1.5f, 1.5f));
}

TEST(VolumeClasses, PlaneFromNormalAndFromPoints) {
  kwPlane p;
  p.set(kwVec3f(0, 2, 0), 4);  // the offset stays: the plane moves to y = 4
  EXPECT_TRUE(Vec3Near(p._norm, kwVec3f(0, 1, 0), 1e-7f));
  EXPECT_EQ(p._offset, 4.0f);
  EXPECT_EQ(p._octant, 0u);
  // The octant has a bit for each negative component: x and z are negative here, so 4 + 1 = 5. A
  // zero component sets no bit, as the normal (0, 1, 0) above shows.
  p.set(kwVec3f(-1, 0.5f, -3), 0);
  EXPECT_EQ(p._octant, 5u);

  // The normal is (b - a) x (c - a) = (-1, 0, 0) x (-1, 1, 0) = (0, 0, -1), so the order of the
  // points decides which way the plane faces.
  p.setFromPoints(kwVec3f(1, 0, 0), kwVec3f(0, 0, 0), kwVec3f(0, 1, 0));
  EXPECT_TRUE(Vec3Near(p._norm, kwVec3f(0, 0, -1), 1e-7f));
  EXPECT_EQ(p._offset, 0.0f);
  EXPECT_EQ(p._octant, 1u);
}

TEST(VolumeClasses, PlaneMeetingPoints) {
  const kwPlane x(kwVec3f(1, 0, 0), 1), y(kwVec3f(0, 1, 0), 2), z(kwVec3f(0, 0, 1), 3);
  const kwPlane x2(kwVec3f(1, 0, 0), 5);
  kwVec3f out;
  ASSERT_TRUE(kwPlane::getIntersectionPoint(&x, &y, &z, out));
  EXPECT_TRUE(Vec3Near(out, kwVec3f(1, 2, 3), 1e-6f));
  // Two parallel planes have no single meeting point; the call must then leave the output as it
  // was.
  out = kwVec3f(7, 8, 9);
  EXPECT_FALSE(kwPlane::getIntersectionPoint(&x, &x2, &z, out));
  EXPECT_EQ(out, kwVec3f(7, 8, 9));

  const kwPlane ground(kwVec3f(0, 1, 0), 0);
  kwRay ray;
  kwVec3f hit(7, 7, 7);
  setRay(ray, kwVec3f(0, 1, 0), kwVec3f(1, 0, 0), 10);  // parallel
  EXPECT_FALSE(ground.getRayIntersection(&ray, hit));
  EXPECT_EQ(hit, kwVec3f(7, 7, 7));
  // The plane is 1 away along the ray. Length 0.5 stops short, 1 just reaches it and counts as a
  // hit, and -1 stands for a ray without an end. The check after the loop shows that -1 does not
  // also extend the ray backwards.
  struct Case {
    float len;
    bool expected;
  } cases[] = {{-1, true}, {0.5f, false}, {1, true}, {3, true}};
  for (const Case& c : cases) {
    setRay(ray, kwVec3f(2, 1, 0), kwVec3f(0, -1, 0), c.len);
    EXPECT_EQ(ground.getRayIntersection(&ray, hit), c.expected) << c.len;
    EXPECT_TRUE(Vec3Near(hit, kwVec3f(2, 0, 0), 1e-6f));
  }
  setRay(ray, kwVec3f(2, 1, 0), kwVec3f(0, 1, 0), -1);  // the line meets the plane behind
  EXPECT_FALSE(ground.getRayIntersection(&ray, hit));
}

// Transformed volumes hold the transformed points of the originals, for
// rigid motions, scales and mirrors (a negative determinant must not turn a
// half-space inside out).
TEST(VolumeClasses, TransformsCarryMembership) {
  registerVolumes();
  Rng rng(42);
  for (int n = 0; n < 60; ++n) {
    kwMatrix44f m = rng.affine(n % 3 == 0, true);
    if (n % 2 == 1) {
      kwMatrix44f mirror;
      // Mirroring x flips the sign of the determinant. The product is written back into m, so
      // multiply() has to cope with a result that is also an operand.
      mirror.makeScale(kwVec3f(-1, 1, 1));
      m.multiply(mirror, m);
    }
    for (int kind = 0; kind < kKindCount; ++kind) {
      VolumePtr v = randomVolume(kind, rng);
      VolumePtr t = cloneVolume(v.get());
      t->transform(m);
      for (int i = 0; i < 300; ++i) {
        const kwVec3f p = rng.vec3(-4, 4);
        kwVec3f q;
        q.transformPoint(p, m);
        const float before = signedDistance(v.get(), p);
        // Distances scale with the matrix: compare signs away from the boundary.
        if (before <= -1e-2f && kind != kSphere) {
          ASSERT_LE(signedDistance(t.get(), q), 1e-3f) << kindName(kind) << " case " << n;
        }
        // kwAABox is left out because an axis-aligned box around a rotated one covers extra space,
        // so a point outside the original may be inside the result. The sphere is left out for the
        // same kind of growth.
        if (before >= 1e-2f && kind != kAABox && kind != kSphere) {
          ASSERT_GE(signedDistance(t.get(), q), -1e-3f) << kindName(kind) << " case " << n;
        }
        if (before <= -1e-2f && kind == kSphere) {
          ASSERT_LE(signedDistance(t.get(), q), 1e-3f) << "sphere case " << n;  // the sphere grows
        }
      }
    }
  }
}

// The empty markers must survive as they are: a minimum of FLT_MAX, a radius of -1, plane offsets
// of -FLT_MAX. The sphere's centre staying at zero shows that the translation was skipped
// altogether.
TEST(VolumeClasses, EmptyVolumesIgnoreTransforms) {
  kwMatrix44f m;
  m.makeTranslation(kwVec3f(1, 2, 3));
  kwAABox box;
  box.transform(m);
  EXPECT_EQ(box._min.x, FLT_MAX);
  kwSphere sphere;
  sphere.transform(m);
  EXPECT_EQ(sphere._radius, -1.0f);
  EXPECT_EQ(sphere._center, kwVec3f(0, 0, 0));
  kwBox oriented;
  oriented.empty();
  oriented.transform(m);
  EXPECT_EQ(oriented._planes[3]->_offset, -FLT_MAX);
  EXPECT_EQ(oriented._planes[3]->_norm, kwVec3f(0, -1, 0));
}

TEST(VolumeClasses, BoxPlanesAreNeverNull) {
  kwBox box;
  kwPlane* replacement = kwPlane::instantiateFromPool(nullptr);
  EXPECT_EQ(box.setPlane(2, nullptr), Keel::kFailure);
  EXPECT_EQ(box.setPlane(6, replacement), Keel::kFailure);
  EXPECT_EQ(box.setPlane(2, replacement), Keel::kSuccess);
  EXPECT_EQ(box._planes[2], replacement);
  // setPlane() keeps the given object and takes its own reference, so the count is one for the box
  // and one for this test. The release below gives back just the test's.
  EXPECT_EQ(replacement->getRefCount(), 2u);
  replacement->release();
}

}  // namespace
