#pragma once

#include "core/object/containers/vector.h"
#include "math/volume.h"

namespace Math {

// A convex hull: the intersection of the half-spaces n . p + w >= 0 of its
// planes (n.x, n.y, n.z, w). Note the side: the opposite of kwPlane's. A hull
// without planes is empty, yet the hull tests treat it as the whole space.
//
// `_planes` is a vector field whose elements are the generic kwVec4f kind;
// its storage is 16-byte aligned.
#define KW_FIELDS_kwHull(F) F(_planes, ::Core::kwVectorMetaField, ::Core::kwVectorOf<kwVec4fMetaField>())

class kwHull : public kwVolume {
  KW_CLASS(kwHull, kwVolume, KW_FIELDS_kwHull)
  Core::kwVector<kwVec4f> _planes;

  kwHull();

  // Each plane (n, w): q = -w n is transformed with the projective divide,
  // n by the cofactor matrix of the 3x3 part; the plane becomes (n', -n'.q').
  void transform(const kwMatrix44f& m) override;
  // Drops the planes (storage kept).
  void empty() override { _planes.setCount(0); }
  bool isEmpty() const override { return _planes.isEmpty(); }
  bool hasNonzeroVolume() const override { return !_planes.isEmpty(); }
  // The zero vector.
  void getCenter(kwVec3f& out) const override;

  static bool kwHullIntersectAABox(const kwVolume* self, const kwVolume* other);
  static bool kwHullIntersectSphere(const kwVolume* self, const kwVolume* other);

  static void registerVolumeFunctions();
};

}  // namespace Math
