#include "math/hull.h"

#include "math/constants.h"
#include "math/volume_transform.h"

namespace Math {

namespace {
kwVolumeClass gHullClass("kwHull", nullptr, &kwInstantiateVolume<kwHull>, &kwHull::registerVolumeFunctions);
}  // namespace

kwVolumeClass* kwHull::getVolumeClassSafe() {
  if (!gHullClass._registered) {
    gHullClass._parent = kwVolume::getVolumeClassSafe();
    kwRegisterVolumeClass(&gHullClass);
  }
  return &gHullClass;
}

const kwVolumeClass* kwHull::getVolumeClass() const { return &gHullClass; }

kwHull::kwHull() { getVolumeClassSafe(); }

void kwHull::transform(const kwMatrix44f& m) {
  for (kwVec4f& plane : _planes) {
    const kwVec3f n(plane.x, plane.y, plane.z);
    kwVec3f q = n * -plane.w;
    q.transformPoint(q, m);
    const kwVec3f n2 = kwTransformPlaneNormal(n, m);
    plane = kwVec4f(n2.x, n2.y, n2.z, -n2.dot(q));
  }
}

void kwHull::getCenter(kwVec3f& out) const { out = KW_VEC3F_ZERO; }

}  // namespace Math
