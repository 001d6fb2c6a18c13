/*
 * Transforms plane normals by cofactors, without dividing by the determinant.
 */
#include "math/volume_transform.h"

#include <cmath>

namespace Math {

kwVec3f kwTransformPlaneNormal(const kwVec3f& n, const kwMatrix44f& mat) {
  const float(*m)[4] = mat.m;
  const float k00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const float k01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const float k02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const float k10 = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  const float k11 = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  const float k12 = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  const float k20 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  const float k21 = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  const float k22 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  // Expands along the first row, reusing its cofactors: scales 2, 3 and 4 give 2 * 12 = 24.
  const float det = m[0][0] * k00 + m[0][1] * k01 + m[0][2] * k02;
  kwVec3f r(n.x * k00 + n.y * k10 + n.z * k20, n.x * k01 + n.y * k11 + n.z * k21,
            n.x * k02 + n.y * k12 + n.z * k22);
  // kwMathFltMin keeps the root above zero, so a zero normal yields the zero vector and not NaN.
  float s = 1.0f / std::sqrt(r.lengthSquared() + kwMathFltMin);
  if (det < 0.0f) s = -s;
  return r * s;
}

}  // namespace Math
