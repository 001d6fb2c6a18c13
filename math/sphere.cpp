/*
 * Keeps a ball's centre and radius, with a negative radius as the only mark of emptiness, and
 * hooks its pair functions in once the class is registered.
 */
#include "math/sphere.h"

#include <algorithm>
#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/math_meta_fields.h"

namespace Math {

KW_REGISTER_CLASS(kwSphere, KW_FIELDS_kwSphere, ::Core::kwPostRegistration{&kwSphere::registerVolumeFunctions})

kwSphere::kwSphere() : _center(0.0f, 0.0f, 0.0f), _radius(-1.0f) { getClassMetaSafe(); }

kwSphere::kwSphere(const kwVec3f& center, float radius) : _center(center), _radius(radius) {
  getClassMetaSafe();
}

void kwSphere::transform(const kwMatrix44f& m) {
  if (isEmpty()) return;
  // g collects the largest squared row length, so one root is enough: rows of length 1, 2 and 3
  // give g = 9 and triple the radius.
  float g = 0.0f;
  for (int r = 0; r < 3; ++r) {
    g = std::max(g, m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
  }
  _radius *= std::sqrt(g);
  _center.transformPoint(_center, m);
}

void kwSphere::empty() { _radius = -1.0f; }
bool kwSphere::isEmpty() const { return _radius < 0.0f; }
bool kwSphere::hasNonzeroVolume() const { return _radius > 0.0f; }
void kwSphere::getCenter(kwVec3f& out) const { out = _center; }

}  // namespace Math
