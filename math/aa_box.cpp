#include "math/aa_box.h"

#include <cfloat>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/constants.h"
#include "math/meta/math_meta_fields.h"

namespace Math {

// Registering the box registers (through its functions step) the other
// four volume classes.
KW_REGISTER_CLASS(kwAABox, KW_FIELDS_kwAABox, ::Core::kwPostRegistration{&kwAABox::registerVolumeFunctions})

// The plain constructors register the class, so that a volume built on the
// stack dispatches like one made by the meta object.
kwAABox::kwAABox() : _min(FLT_MAX, FLT_MAX, FLT_MAX), _max(-FLT_MAX, -FLT_MAX, -FLT_MAX) {
  getClassMetaSafe();
}

kwAABox::kwAABox(const kwVec3f& min, const kwVec3f& max) : _min(min), _max(max) { getClassMetaSafe(); }

void kwAABox::transform(const kwMatrix44f& m) {
  if (isEmpty()) return;
  m.transformAABox(_min, _max);
}

void kwAABox::empty() {
  _min = kwVec3f(FLT_MAX, FLT_MAX, FLT_MAX);
  _max = kwVec3f(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

bool kwAABox::isEmpty() const { return _min.x > _max.x || _min.y > _max.y || _min.z > _max.z; }

bool kwAABox::hasNonzeroVolume() const {
  return _min.x < _max.x && _min.y < _max.y && _min.z < _max.z;
}

void kwAABox::getCenter(kwVec3f& out) const { out = _min * 0.5f + _max * 0.5f; }

void kwAABox::getCorners(kwVec3f out[8]) const {
  for (unsigned k = 0; k < 8; ++k) {
    out[k] = kwVec3f((k & 4) ? _max.x : _min.x, (k & 2) ? _max.y : _min.y, (k & 1) ? _max.z : _min.z);
  }
}

void kwAABox::getCorner(unsigned region, kwVec3f& out) const {
  if (region > 7) {
    out = KW_VEC3F_ZERO;
    return;
  }
  out = kwVec3f((region & 4) ? _min.x : _max.x, (region & 2) ? _min.y : _max.y,
                (region & 1) ? _min.z : _max.z);
}

}  // namespace Math
