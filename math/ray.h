#pragma once

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/matrix44.h"
#include "math/vec3.h"

namespace Math {

// A ray segment: origin, direction and length. A reflected object; its
// fields in registration order.
#define KW_FIELDS_kwRay(F)                                              \
  F(_pos, kwVec3fMetaField, ::Core::kwDefault(kwVec3f(0.0f, 0.0f, 0.0f))) \
  F(_dir, kwVec3fMetaField, ::Core::kwDefault(kwVec3f(0.0f, 1.0f, 0.0f))) \
  F(_len, ::Core::kwFloatMetaField)

class kwRay : public Core::kwObject {
  KW_CLASS(kwRay, Core::kwObject, KW_FIELDS_kwRay)
  kwVec3f _pos;  // origin; default (0, 0, 0)
  kwVec3f _dir;  // direction, unit length when built by make or transform; default (0, 1, 0)
  float _len;    // length of the segment from the origin; default 0

  kwRay() : kwObject(nullptr), _pos(0.0f, 0.0f, 0.0f), _dir(0.0f, 1.0f, 0.0f), _len(0.0f) {}

  // The ray from p0 toward p1. For p0 = p1 the direction stays (0, 0, 0) and
  // the length is sqrt(FLT_MIN).
  void make(const kwVec3f& p0, const kwVec3f& p1);
  // Transforms origin and end point (with the projective divide) and
  // rebuilds direction and length from them.
  void transform(const kwMatrix44f& m);
};

}  // namespace Math
