#include "math/matrix44.h"
#include "math/plane.h"

// Matrices that flatten geometry onto a plane, from a point light (planar
// shadows) or along a fixed direction. Both share the 3x3 form
// k I - n^T L (n the plane normal as a column, L the light or direction as a
// row) with the plane offset d times L in row 3.

namespace Math {

namespace {

void fillPlanar(kwMatrix44f& out, const kwVec3f& n, float d, const kwVec3f& l, float k, bool point) {
  const float nn[3] = {n.x, n.y, n.z};
  const float ll[3] = {l.x, l.y, l.z};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out.m[i][j] = (i == j ? k : 0.0f) - nn[i] * ll[j];
    out.m[i][3] = point ? -nn[i] : 0.0f;
  }
  for (int j = 0; j < 3; ++j) out.m[3][j] = d * ll[j];
}

}  // namespace

void kwMatrix44f::makeShadowMatrix(const kwPlane& plane, const kwVec3f& light) {
  const float nl = plane._norm.dot(light);
  fillPlanar(*this, plane._norm, plane._offset, light, nl - plane._offset, true);
  m[3][3] = nl;
}

void kwMatrix44f::makeOrthographicProjection(const kwPlane& plane, const kwVec3f& dir) {
  const float k = plane._norm.dot(dir);
  fillPlanar(*this, plane._norm, plane._offset, dir, k, false);
  m[3][3] = k;
}

}  // namespace Math
