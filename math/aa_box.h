#pragma once

#include <cfloat>

#include "math/region.h"
#include "math/volume.h"

namespace Math {

class kwBox;
class kwPlane;
class kwSphere;
class kwHull;

// The closed axis-aligned box _min <= p <= _max on every axis. A new box is
// empty (_min = +FLT_MAX, _max = -FLT_MAX), so that extending it by the
// first point or volume gives exactly that point or volume's box.
//
// Corner list order: bit 2 of the index selects the maximum on x, bit 1 on
// y, bit 0 on z (index 0 is the minimum corner, 7 the maximum).
//
// Boxes in bulk come from kwAABoxPool (aa_box_pool.h).
#define KW_FIELDS_kwAABox(F)                                                 \
  F(_min, kwVec3fMetaField, ::Core::kwDefault(kwVec3f(FLT_MAX, FLT_MAX, FLT_MAX))) \
  F(_max, kwVec3fMetaField, ::Core::kwDefault(kwVec3f(-FLT_MAX, -FLT_MAX, -FLT_MAX)))

class kwAABox : public kwVolume {
  KW_CLASS(kwAABox, kwVolume, KW_FIELDS_kwAABox)
  kwVec3f _min;  // default (FLT_MAX, FLT_MAX, FLT_MAX)
  kwVec3f _max;  // default (-FLT_MAX, -FLT_MAX, -FLT_MAX)

  kwAABox();
  kwAABox(const kwVec3f& min, const kwVec3f& max);

  // Replaced by the box that holds the transformed box; nothing when empty.
  void transform(const kwMatrix44f& m) override;
  void empty() override;
  // Some axis has _min > _max.
  bool isEmpty() const override;
  // Every axis has _min < _max.
  bool hasNonzeroVolume() const override;
  // 0.5 _min + 0.5 _max per component.
  void getCenter(kwVec3f& out) const override;

  void getCorners(kwVec3f out[8]) const;
  // On each axis whose region bit is set (x bit 2, y bit 1, z bit 0) the
  // corner takes _min, otherwise _max: getCorner(r) = getCorners()[7 - r].
  // A region above 7 gives the zero vector.
  void getCorner(unsigned region, kwVec3f& out) const;

  // --- pair, ray and point functions (installed by registerVolumeFunctions)
  static bool kwAABoxIntersectAABox(const kwVolume* self, const kwVolume* other);
  static bool kwAABoxIntersectBox(const kwVolume* self, const kwVolume* other);
  static bool kwAABoxIntersectPlane(const kwVolume* self, const kwVolume* other);
  static bool kwAABoxIntersectSphere(const kwVolume* self, const kwVolume* other);
  static bool kwAABoxIntersectHull(const kwVolume* self, const kwVolume* other);
  static KW_MATH_CONTAINMENT_RESULTS kwAABoxContainsAABox(const kwVolume* self, const kwVolume* other);
  // The operands are exchanged: ALL means that self lies inside the oriented box.
  static KW_MATH_CONTAINMENT_RESULTS kwAABoxContainsBox(const kwVolume* self, const kwVolume* other);
  static KW_MATH_CONTAINMENT_RESULTS kwAABoxContainsPlane(const kwVolume* self, const kwVolume* other);
  static KW_MATH_CONTAINMENT_RESULTS kwAABoxContainsSphere(const kwVolume* self, const kwVolume* other);
  static void kwAABoxExtendByAABox(kwVolume* self, const kwVolume* other);
  static void kwAABoxExtendByBox(kwVolume* self, const kwVolume* other);
  static void kwAABoxExtendBySphere(kwVolume* self, const kwVolume* other);
  static bool kwAABoxIntersectRay(const kwVolume* self, const kwRay* ray);
  static KW_MATH_CONTAINMENT_RESULTS kwAABoxContainsRay(const kwVolume* self, const kwRay* ray);
  static void kwAABoxExtendByRay(kwVolume* self, const kwRay* ray);
  static KW_MATH_CONTAINMENT_RESULTS kwAABoxContainsVec(const kwVolume* self, const kwVec3f& p);
  static void kwAABoxExtendByVec(kwVolume* self, const kwVec3f& p);

  static void registerVolumeFunctions();
};

}  // namespace Math
