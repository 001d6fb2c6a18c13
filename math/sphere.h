#pragma once

#include "math/volume.h"

namespace Math {

// The closed ball |p - _center| <= _radius. A negative radius is the empty
// sphere; a radius of 0 holds only the centre.
#define KW_FIELDS_kwSphere(F)     \
  F(_center, kwVec3fMetaField)     \
  F(_radius, ::Core::kwFloatMetaField, ::Core::kwDefault(-1.0f))

class kwSphere : public kwVolume {
  KW_CLASS(kwSphere, kwVolume, KW_FIELDS_kwSphere)
  kwVec3f _center;  // default (0, 0, 0)
  float _radius;    // default -1: a new sphere is empty

  kwSphere();
  kwSphere(const kwVec3f& center, float radius);

  // When not empty: the radius grows by the largest row length of the 3x3
  // part, the centre is transformed with the projective divide.
  void transform(const kwMatrix44f& m) override;
  void empty() override;
  bool isEmpty() const override;           // _radius < 0
  bool hasNonzeroVolume() const override;  // _radius > 0
  void getCenter(kwVec3f& out) const override;

  static bool kwSphereIntersectAABox(const kwVolume* self, const kwVolume* other);
  static bool kwSphereIntersectPlane(const kwVolume* self, const kwVolume* other);
  static bool kwSphereIntersectSphere(const kwVolume* self, const kwVolume* other);
  static KW_MATH_CONTAINMENT_RESULTS kwSphereContainsAABox(const kwVolume* self, const kwVolume* other);
  static KW_MATH_CONTAINMENT_RESULTS kwSphereContainsPlane(const kwVolume* self, const kwVolume* other);
  static KW_MATH_CONTAINMENT_RESULTS kwSphereContainsSphere(const kwVolume* self, const kwVolume* other);
  // Conservative: PARTIAL for any non-empty sphere against a proper box.
  static KW_MATH_CONTAINMENT_RESULTS kwSphereContainsBox(const kwVolume* self, const kwVolume* other);
  static void kwSphereExtendByAABox(kwVolume* self, const kwVolume* other);
  static void kwSphereExtendBySphere(kwVolume* self, const kwVolume* other);
  // Tests the segment against the sphere's surface: a segment wholly inside
  // the ball does not intersect.
  static bool kwSphereIntersectRay(const kwVolume* self, const kwRay* ray);
  static KW_MATH_CONTAINMENT_RESULTS kwSphereContainsRay(const kwVolume* self, const kwRay* ray);
  static void kwSphereExtendByRay(kwVolume* self, const kwRay* ray);
  static KW_MATH_CONTAINMENT_RESULTS kwSphereContainsVec(const kwVolume* self, const kwVec3f& p);
  static void kwSphereExtendByVec(kwVolume* self, const kwVec3f& p);

  static void registerVolumeFunctions();
};

}  // namespace Math
