#pragma once

#include "math/volume.h"

// Helpers of the registerVolumeFunctions steps: store an implemented entry at
// the pair (self class, other class) or at the self class's index. The other
// class is registered by the caller (its getVolumeClassSafe) before its index
// is read.

namespace Math {

inline uint32_t kwPairOf(const kwVolumeClass* self, const kwVolumeClass* other) {
  return kwVolumePairIndex(self->_id, other->_id);
}

inline void kwInstallIntersection(const kwVolumeClass* self, const kwVolumeClass* other,
                                  kwIntersectionFunction fn) {
  gVolumeFunctionLists.intersection->set(kwPairOf(self, other), fn);
}

inline void kwInstallContains(const kwVolumeClass* self, const kwVolumeClass* other,
                              kwContainsFunction fn) {
  gVolumeFunctionLists.contains->set(kwPairOf(self, other), fn);
}

inline void kwInstallExtendBy(const kwVolumeClass* self, const kwVolumeClass* other,
                              kwExtendByFunction fn) {
  gVolumeFunctionLists.extendBy->set(kwPairOf(self, other), fn);
}

inline void kwInstallSingles(const kwVolumeClass* self, kwRayIntersectionFunction intersectRay,
                             kwContainsRayFunction containsRay, kwExtendByRayFunction extendByRay,
                             kwContainsVecFunction containsVec, kwExtendByVecFunction extendByVec) {
  const uint32_t s = self->_id;
  gVolumeFunctionLists.rayIntersection->set(s, intersectRay);
  gVolumeFunctionLists.containsRay->set(s, containsRay);
  gVolumeFunctionLists.extendByRay->set(s, extendByRay);
  gVolumeFunctionLists.containsVec->set(s, containsVec);
  gVolumeFunctionLists.extendByVec->set(s, extendByVec);
}

}  // namespace Math
