#pragma once

#include <vector>

#include "math/volume.h"

namespace Math {

// A convex hull: the intersection of the half-spaces n . p + w >= 0 of its
// planes (n.x, n.y, n.z, w). Note the side: the opposite of kwPlane's. A hull
// without planes is empty, yet the hull tests treat it as the whole space.
class kwHull : public kwVolume {
 public:
  // First form: a standard vector; it becomes the reflected vector field of
  // kwVec4f (16-byte aligned storage) with the containers of math values.
  std::vector<kwVec4f> _planes;

  kwHull();

  const kwVolumeClass* getVolumeClass() const override;
  static kwVolumeClass* getVolumeClassSafe();

  // Each plane (n, w): q = -w n is transformed with the projective divide,
  // n by the cofactor matrix of the 3x3 part; the plane becomes (n', -n'.q').
  void transform(const kwMatrix44f& m) override;
  // Drops the planes (storage kept).
  void empty() override { _planes.clear(); }
  bool isEmpty() const override { return _planes.empty(); }
  bool hasNonzeroVolume() const override { return !_planes.empty(); }
  // The zero vector.
  void getCenter(kwVec3f& out) const override;

  static bool kwHullIntersectAABox(const kwVolume* self, const kwVolume* other);
  static bool kwHullIntersectSphere(const kwVolume* self, const kwVolume* other);

  static void registerVolumeFunctions();
};

}  // namespace Math
