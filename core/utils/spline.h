#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

// Spline data: the points of a path and its length. The spline component
// and the script bindings compute and read these values.

namespace Utils {

#define KW_FIELDS_kwSplinePoint(F)                \
  F(_position, Math::kwVec3fMetaField)            \
  F(_rotation, Math::kwVec3fMetaField)            \
  F(_ratioAtPoint, Core::kwFloatMetaField)        \
  F(_segmentLength, Core::kwFloatMetaField)       \
  F(_distanceAtPoint, Core::kwFloatMetaField)

class kwSplinePoint : public Core::kwObject {
  KW_CLASS(kwSplinePoint, Core::kwObject, KW_FIELDS_kwSplinePoint)
 public:
  explicit kwSplinePoint(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  Math::kwVec3f _position{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _rotation{0.0f, 0.0f, 0.0f};
  float _ratioAtPoint = 0.0f;     // share of the whole length at this point
  float _segmentLength = 0.0f;    // length of the segment that starts here
  float _distanceAtPoint = 0.0f;  // length along the path up to this point
};

// Counted references to the points, in path order.
class kwSplinePointList : public Core::kwTObjectList<kwSplinePoint> {
  KW_CLASS_VIA(kwSplinePointList, Core::kwObjectList, Core::kwTObjectList<kwSplinePoint>, KW_NO_FIELDS)
 public:
  explicit kwSplinePointList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwSplinePoint>(pool) {}
};

#define KW_FIELDS_kwSpline(F) F(_length, Core::kwFloatMetaField)

class kwSpline : public kwSplinePointList {
  KW_CLASS(kwSpline, kwSplinePointList, KW_FIELDS_kwSpline)
 public:
  explicit kwSpline(Core::kwMemoryPool* pool = nullptr) : kwSplinePointList(pool) {}

  float _length = 0.0f;  // whole length of the path
};

}  // namespace Utils
