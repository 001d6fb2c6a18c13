/*
 * Builds a segment from two points or carries it through a matrix, deriving direction and length
 * from the end points both times.
 */
#include "math/ray.h"

#include <cmath>

namespace Math {

void kwRay::make(const kwVec3f& p0, const kwVec3f& p1) {
  const kwVec3f d = p1 - p0;
  _pos = p0;
  _len = std::sqrt(d.lengthSquared() + kwMathFltMin);
  // At or below the epsilon the raw difference is kept, which avoids scaling by a huge reciprocal.
  _dir = _len > kwMathEpsilonW ? d * (1.0f / _len) : d;
}

void kwRay::transform(const kwMatrix44f& m) {
  kwVec3f end = _pos + _dir * _len;
  kwVec3f pos;
  pos.transformPoint(_pos, m);
  end.transformPoint(end, m);
  const kwVec3f d = end - pos;
  _pos = pos;
  // The addend keeps the division below defined when both points coincide.
  _len = std::sqrt(d.lengthSquared() + kwMathFltMin);
  _dir = d * (1.0f / _len);
}

}  // namespace Math
