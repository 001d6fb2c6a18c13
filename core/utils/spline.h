#pragma once

#include "core/object/containers/object_list.h"
#include "math/vec3.h"

// Spline data: the points of a path and its length. The spline component
// and the script bindings compute and read these values.
//
// First form: plain objects; they register when the float and vector kinds
// and the reflected object lists exist.

namespace Utils {

class kwSplinePoint : public Core::kwObject {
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
 public:
  explicit kwSplinePointList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwSplinePoint>(pool) {}
};

class kwSpline : public kwSplinePointList {
 public:
  explicit kwSpline(Core::kwMemoryPool* pool = nullptr) : kwSplinePointList(pool) {}

  float _length = 0.0f;  // whole length of the path
};

}  // namespace Utils
