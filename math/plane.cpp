/*
 * Builds and moves planes and finds where they meet each other or a ray. set, setFromPoints and
 * transform write _norm and _offset, then refresh _octant, which would otherwise describe the old
 * normal.
 */
#include "math/plane.h"

#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/fields/value_kinds.h"
#include "math/meta/math_enums.h"
#include "math/meta/math_meta_fields.h"
#include "math/ray.h"
#include "math/volume_transform.h"

namespace Math {

KW_REGISTER_CLASS(kwPlane, KW_FIELDS_kwPlane, ::Core::kwPostRegistration{&kwPlane::registerVolumeFunctions})

uint32_t kwNormalOctant(const kwVec3f& n) {
  return (n.x < 0.0f ? 4u : 0u) | (n.y < 0.0f ? 2u : 0u) | (n.z < 0.0f ? 1u : 0u);
}

kwPlane::kwPlane() : _norm(0.0f, 0.0f, 0.0f), _offset(0.0f), _octant(0) { getClassMetaSafe(); }

kwPlane::kwPlane(const kwVec3f& normal, float offset) : kwPlane() { set(normal, offset); }

void kwPlane::updateOctant() { _octant = kwNormalOctant(_norm); }

void kwPlane::set(const kwVec3f& normal, float offset) {
  // The added minimum keeps the divisor above zero, so a zero normal stays zero instead of
  // becoming NaN.
  _norm = normal * (1.0f / std::sqrt(normal.lengthSquared() + kwMathFltMin));
  _offset = offset;
  updateOctant();
}

void kwPlane::setFromPoints(const kwVec3f& p0, const kwVec3f& p1, const kwVec3f& p2) {
  // The point order picks the side: (1,0,0), (0,0,0), (0,1,0) give the normal (0,0,-1), and
  // swapping the first and last flips it.
  const kwVec3f n = kwCross(p2 - p1, p0 - p1);
  _norm = n * (1.0f / std::sqrt(n.lengthSquared() + kwMathFltMin));
  _offset = _norm.dot(p0);
  updateOctant();
}

void kwPlane::transform(const kwMatrix44f& m) {
  // Taken before _norm changes, as it needs the old normal and offset.
  kwVec3f q = _norm * _offset;
  q.transformPoint(q, m);
  _norm = kwTransformPlaneNormal(_norm, m);
  _offset = _norm.dot(q);
  updateOctant();
}

void kwPlane::getCenter(kwVec3f& out) const { out = _norm * _offset; }

bool kwPlane::getIntersectionPoint(const kwPlane* a, const kwPlane* b, const kwPlane* c, kwVec3f& out) {
  const kwVec3f bc = kwCross(b->_norm, c->_norm);
  const float det = a->_norm.dot(bc);
  // Near zero when boundaries are parallel or share a common direction.
  if (std::fabs(det) < kwMathFltMin) return false;
  const kwVec3f ca = kwCross(c->_norm, a->_norm);
  const kwVec3f ab = kwCross(a->_norm, b->_norm);
  out = (bc * a->_offset + ca * b->_offset + ab * c->_offset) * (1.0f / det);
  return true;
}

bool kwPlane::getRayIntersection(const kwRay* ray, kwVec3f& hit) const {
  const float den = _norm.dot(ray->_dir);
  if (std::fabs(den) < kwMathEpsilonW) return false;
  // For the plane z = 2, a ray from (0,0,5) along (0,0,-1) gives t = -(5 - 2) / -1 = 3.
  const float t = -(_norm.dot(ray->_pos) - _offset) / den;
  hit = ray->_pos + ray->_dir * t;
  if (t < 0.0f) return false;
  if (ray->_len < 0.0f) return true;
  return t <= ray->_len;
}

}  // namespace Math
