#pragma once

#include "core/object/meta/meta_object.h"
#include "math/volume.h"

// Helpers of the registerVolumeFunctions steps: store an implemented entry at
// the pair (self class, other class) or at the self class's index, read from
// the classes' meta objects. The caller registers the other class (its
// getClassMetaSafe) before its index is read. An entry whose classes hold no
// index, or lie beyond the lists (the lists could not grow), is not stored.

namespace Math {

inline bool kwPairOf(const Core::kwMetaObject* self, const Core::kwMetaObject* other, uint32_t& index) {
  const uint32_t n = kwVolume::getTypeCount();
  const uint32_t s = kwVolume::getTypeIndex(self), o = kwVolume::getTypeIndex(other);
  if (s >= n || o >= n) return false;
  index = kwVolumePairIndex(s, o);
  return true;
}

inline void kwInstallIntersection(const Core::kwMetaObject* self, const Core::kwMetaObject* other,
                                  kwIntersectionFunction fn) {
  uint32_t i = 0;
  if (kwPairOf(self, other, i)) gVolumeFunctionLists.intersection->set(i, fn);
}

inline void kwInstallContains(const Core::kwMetaObject* self, const Core::kwMetaObject* other,
                              kwContainsFunction fn) {
  uint32_t i = 0;
  if (kwPairOf(self, other, i)) gVolumeFunctionLists.contains->set(i, fn);
}

inline void kwInstallExtendBy(const Core::kwMetaObject* self, const Core::kwMetaObject* other,
                              kwExtendByFunction fn) {
  uint32_t i = 0;
  if (kwPairOf(self, other, i)) gVolumeFunctionLists.extendBy->set(i, fn);
}

inline void kwInstallSingles(const Core::kwMetaObject* self, kwRayIntersectionFunction intersectRay,
                             kwContainsRayFunction containsRay, kwExtendByRayFunction extendByRay,
                             kwContainsVecFunction containsVec, kwExtendByVecFunction extendByVec) {
  const uint32_t s = kwVolume::getTypeIndex(self);
  if (s >= kwVolume::getTypeCount()) return;
  gVolumeFunctionLists.rayIntersection->set(s, intersectRay);
  gVolumeFunctionLists.containsRay->set(s, containsRay);
  gVolumeFunctionLists.extendByRay->set(s, extendByRay);
  gVolumeFunctionLists.containsVec->set(s, containsVec);
  gVolumeFunctionLists.extendByVec->set(s, extendByVec);
}

}  // namespace Math
