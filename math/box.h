#pragma once

#include <cstdint>

#include "core/runtime/result.h"
#include "math/plane.h"
#include "math/volume.h"

namespace Math {

// An oriented box: the intersection of the half-spaces of six planes, where
// planes 0/1, 2/3 and 4/5 are opposite faces. The box holds one reference to
// each plane; constructing a box constructs its six planes (all zero: the
// box is then the whole space until empty() or a transform sets them), and
// the planes are never null.
//
// The face-plane tests (classification of corners against the six planes)
// are conservative: near edges and corners they may answer PARTIAL or true
// for volumes that miss the box, never NONE or false for ones that touch it.
//
// `_planes` is a fixed array of six counted references to kwPlane objects
// whose field constructs (and reconstructs) them with the box.
#define KW_FIELDS_kwBox(F)                                                                     \
  F(_planes, ::Core::kwObjectRefArrayMetaField, ::Core::kwRefersTo<kwPlane>(), ::Core::kwNum{6}, \
    ::Core::kwConstruct(), ::Core::kwReconstruct())

class kwBox : public kwVolume {
  KW_CLASS(kwBox, kwVolume, KW_FIELDS_kwBox)
  kwPlane* _planes[6];

  // Builds its six planes through kwPlane's meta object.
  kwBox();
  ~kwBox() override;

  // Each plane transformed; nothing when empty.
  void transform(const kwMatrix44f& m) override;
  // Plane k gets the normal +x, -x, +y, -y, +z, -z (k = 0 ... 5) and the
  // offset -FLT_MAX, so that extending the box by a volume or point gives
  // the axis-aligned box that holds it.
  void empty() override;
  // Some opposite pair has _offset(2i) + _offset(2i + 1) < 0.
  bool isEmpty() const override;
  // Every opposite pair sums to more than 0.
  bool hasNonzeroVolume() const override;
  // The zero vector.
  void getCenter(kwVec3f& out) const override;

  // Corner k is the point common to one plane of each opposite pair: planes
  // (0|1, 2|3, 4|5) chosen by bits 2, 1, 0 of k. A corner whose three planes
  // do not meet in one point is set to the zero vector and its bit is clear
  // in the result (0xFF when all eight were computed). The operations that
  // use corners skip those.
  uint32_t getCorners(kwVec3f out[8]) const;

  // Replaces plane k's reference; fails (nothing changed) for a null plane
  // or k outside 0 ... 5.
  Keel::kwResult setPlane(int k, kwPlane* plane);

  static bool kwBoxIntersectAABox(const kwVolume* self, const kwVolume* other);
  static bool kwBoxIntersectBox(const kwVolume* self, const kwVolume* other);
  static bool kwBoxIntersectPlane(const kwVolume* self, const kwVolume* other);
  static bool kwBoxIntersectSphere(const kwVolume* self, const kwVolume* other);
  static KW_MATH_CONTAINMENT_RESULTS kwBoxContainsAABox(const kwVolume* self, const kwVolume* other);
  static KW_MATH_CONTAINMENT_RESULTS kwBoxContainsBox(const kwVolume* self, const kwVolume* other);
  // How much of the box lies in the plane's half-space (the reverse of the
  // other Contains entries).
  static KW_MATH_CONTAINMENT_RESULTS kwBoxContainsPlane(const kwVolume* self, const kwVolume* other);
  static KW_MATH_CONTAINMENT_RESULTS kwBoxContainsSphere(const kwVolume* self, const kwVolume* other);
  static void kwBoxExtendByAABox(kwVolume* self, const kwVolume* other);
  static void kwBoxExtendByBox(kwVolume* self, const kwVolume* other);
  static void kwBoxExtendBySphere(kwVolume* self, const kwVolume* other);
  static bool kwBoxIntersectRay(const kwVolume* self, const kwRay* ray);
  static KW_MATH_CONTAINMENT_RESULTS kwBoxContainsRay(const kwVolume* self, const kwRay* ray);
  static void kwBoxExtendByRay(kwVolume* self, const kwRay* ray);
  static KW_MATH_CONTAINMENT_RESULTS kwBoxContainsVec(const kwVolume* self, const kwVec3f& p);
  static void kwBoxExtendByVec(kwVolume* self, const kwVec3f& p);

  static void registerVolumeFunctions();
};

}  // namespace Math
