#pragma once

#include <cstdint>

#include "math/region.h"
#include "math/volume.h"

namespace Math {

// The closed half-space n . p <= _offset with n = _norm: the inside is the
// side the normal points away from. (Hull planes use the opposite
// convention, see kwHull.) A plane is never empty and has no volume.
//
// _octant caches the octant the normal points into (KW_MATH_SPATIAL_REGION:
// bit 2 when n.x < 0, bit 1 when n.y < 0, bit 0 when n.z < 0, strictly), so
// that the box tests pick the nearest or farthest box corner by table
// lookup. Every operation that writes _norm recomputes it; code that writes
// _norm directly calls updateOctant.
//
// Fields: no explicit defaults (a new plane is all zero); `_octant` is an
// enum field of KW_MATH_SPATIAL_REGION stored as a 32-bit value.
#define KW_FIELDS_kwPlane(F)            \
  F(_norm, kwVec3fMetaField)            \
  F(_offset, ::Core::kwFloatMetaField)  \
  F(_octant, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&KW_MATH_SPATIAL_REGION_getMetaEnum})

class kwPlane : public kwVolume {
  KW_CLASS(kwPlane, kwVolume, KW_FIELDS_kwPlane)
  kwVec3f _norm;     // unit normal when built by set, setFromPoints or transform
  float _offset;     // n . p of the points on the boundary
  uint32_t _octant;  // KW_MATH_SPATIAL_REGION of _norm; stored with the plane

  kwPlane();
  kwPlane(const kwVec3f& normal, float offset);

  // q = _offset n (the boundary point nearest the origin) is transformed with
  // the projective divide, n by the cofactor matrix of the 3x3 part; the
  // plane becomes the one through q' with the new normal.
  void transform(const kwMatrix44f& m) override;
  void empty() override {}
  bool isEmpty() const override { return false; }
  bool hasNonzeroVolume() const override { return false; }
  // _offset _norm.
  void getCenter(kwVec3f& out) const override;

  // _norm = normal / sqrt(|normal|^2 + FLT_MIN); the offset is stored as
  // given (not divided by the normal's length).
  void set(const kwVec3f& normal, float offset);
  // n = (p2 - p1) x (p0 - p1), normalised; _offset = n . p0.
  void setFromPoints(const kwVec3f& p0, const kwVec3f& p1, const kwVec3f& p2);
  void updateOctant();
  // The point common to the boundaries of the three planes; false (out not
  // written) when |n_a . (n_b x n_c)| < FLT_MIN.
  static bool getIntersectionPoint(const kwPlane* a, const kwPlane* b, const kwPlane* c,
                                   kwVec3f& out);
  // Where the ray's line meets the boundary. False (hit not written) when
  // the ray runs parallel (|n . u| < 5e-7). Otherwise hit is written and the
  // result is true when the parameter t lies in 0 ... _len; a negative
  // length stands for an unbounded ray.
  bool getRayIntersection(const kwRay* ray, kwVec3f& hit) const;

  // n . p - _offset: <= 0 inside.
  float distance(const kwVec3f& p) const { return _norm.dot(p) - _offset; }

  static bool kwPlaneIntersectAABox(const kwVolume* self, const kwVolume* other);
  static bool kwPlaneIntersectPlane(const kwVolume* self, const kwVolume* other);
  static bool kwPlaneIntersectSphere(const kwVolume* self, const kwVolume* other);
  static KW_MATH_CONTAINMENT_RESULTS kwPlaneContainsAABox(const kwVolume* self, const kwVolume* other);
  // ALL when the other half-space lies inside this one, NONE when they are
  // disjoint, PARTIAL otherwise.
  static KW_MATH_CONTAINMENT_RESULTS kwPlaneContainsPlane(const kwVolume* self, const kwVolume* other);
  static KW_MATH_CONTAINMENT_RESULTS kwPlaneContainsSphere(const kwVolume* self, const kwVolume* other);
  static void kwPlaneExtendByAABox(kwVolume* self, const kwVolume* other);
  static void kwPlaneExtendByPlane(kwVolume* self, const kwVolume* other);  // does nothing
  static void kwPlaneExtendBySphere(kwVolume* self, const kwVolume* other);
  static bool kwPlaneIntersectRay(const kwVolume* self, const kwRay* ray);
  static KW_MATH_CONTAINMENT_RESULTS kwPlaneContainsRay(const kwVolume* self, const kwRay* ray);
  static void kwPlaneExtendByRay(kwVolume* self, const kwRay* ray);
  static KW_MATH_CONTAINMENT_RESULTS kwPlaneContainsVec(const kwVolume* self, const kwVec3f& p);
  // Moves the plane outward (the normal never changes) until p is inside.
  static void kwPlaneExtendByVec(kwVolume* self, const kwVec3f& p);

  static void registerVolumeFunctions();
};

// KW_MATH_SPATIAL_REGION of a direction by strict sign tests.
uint32_t kwNormalOctant(const kwVec3f& n);

}  // namespace Math
