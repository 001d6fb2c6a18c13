/*
 * Checks planar projection matrices by projecting points and testing where they land. project()
 * does the homogeneous transform and the divide by w; one test feeds it two worked cases, the
 * other random planes, lights and directions from a fixed seed.
 */
#include <gtest/gtest.h>

#include "volume_test_support.h"

using namespace Math;
using namespace kwtest;

namespace {

kwVec3f project(const kwMatrix44f& m, const kwVec3f& p) {
  kwVec4f h;
  m.transformPoint(p, h);
  return kwVec3f(h.x / h.w, h.y / h.w, h.z / h.w);
}

TEST(PlanarProjection, ShadowAndParallelExamples) {
  kwMatrix44f m;
  // The light is 12 above the plane and 10 above the point, so the line runs on by 12 / 10 = 1.2:
  // x = 3 + 1.2 * (1 - 3) = 0.6 and z = 4 + 1.2 * (1 - 4) = 0.4.
  m.makeShadowMatrix(kwPlane(kwVec3f(0, 1, 0), -2), kwVec3f(3, 10, 4));
  EXPECT_TRUE(Vec3Near(project(m, kwVec3f(1, 0, 1)), kwVec3f(0.6f, -2, 0.4f), 1e-6f));
  m.makeOrthographicProjection(kwPlane(kwVec3f(0, 1, 0), 2), kwVec3f(0, -1, 0.5f));
  EXPECT_TRUE(Vec3Near(project(m, kwVec3f(1, 5, 1)), kwVec3f(1, 2, 2.5f), 1e-6f));
}

// Every point lands on the plane, on the line through the light (shadow) or
// along the direction (parallel projection).
TEST(PlanarProjection, PointsFlattenOntoThePlane) {
  registerVolumes();
  Rng rng(11);
  for (int n = 0; n < 200; ++n) {
    const kwPlane plane(rng.unitVec3(), rng.uniform(-3, 3));
    const kwVec3f light = plane._norm * (plane._offset + rng.uniform(2, 8)) + rng.vec3(-2, 2);
    kwVec3f dir = rng.unitVec3();
    // A direction almost in the plane would throw the projected point very far off, beyond the
    // tolerances below.
    if (std::fabs(dir.dot(plane._norm)) < 0.2f) dir = plane._norm;
    kwMatrix44f shadow, parallel;
    shadow.makeShadowMatrix(plane, light);
    parallel.makeOrthographicProjection(plane, dir);
    const kwVec3f p = rng.vec3(-4, 4);

    const kwVec3f s = project(shadow, p);
    EXPECT_NEAR(plane._norm.dot(s), plane._offset, 2e-3f) << n;
    kwVec3f side;
    side.cross(s - light, p - light);
    EXPECT_LT(std::sqrt(side.lengthSquared()), 2e-3f * (1 + (s - light).lengthSquared())) << n;

    const kwVec3f o = project(parallel, p);
    EXPECT_NEAR(plane._norm.dot(o), plane._offset, 1e-3f) << n;
    side.cross(o - p, dir);
    EXPECT_LT(std::sqrt(side.lengthSquared()), 1e-3f * (1 + std::sqrt((o - p).lengthSquared()))) << n;
  }
}

}  // namespace
