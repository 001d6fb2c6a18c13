#include <cmath>

#include "math/aa_box.h"
#include "math/hull.h"
#include "math/sphere.h"
#include "math/volume_install.h"

// The implemented entries of the hull (self: planes (n, w), inside where
// n . p + w >= 0). A hull without planes excludes nothing.

namespace Math {

bool kwHull::kwHullIntersectAABox(const kwVolume* self, const kwVolume* other) {
  const kwAABox* b = static_cast<const kwAABox*>(other);
  if (b->isEmpty()) return false;
  const kwVec3f c = (b->_max + b->_min) * 0.5f;
  const kwVec3f h = (b->_max - b->_min) * 0.5f;
  for (const kwVec4f& p : static_cast<const kwHull*>(self)->_planes) {
    // How far the box's nearest point lies outside the plane.
    const float s = -(p.x * c.x + p.y * c.y + p.z * c.z + p.w) -
                    (std::fabs(p.x) * h.x + std::fabs(p.y) * h.y + std::fabs(p.z) * h.z);
    if (s > 0.0f) return false;
  }
  return true;
}

bool kwHull::kwHullIntersectSphere(const kwVolume* self, const kwVolume* other) {
  const kwSphere* s = static_cast<const kwSphere*>(other);
  if (s->isEmpty()) return false;
  const kwVec3f& c = s->_center;
  for (const kwVec4f& p : static_cast<const kwHull*>(self)->_planes) {
    if (p.x * c.x + p.y * c.y + p.z * c.z + p.w < -s->_radius) return false;
  }
  return true;
}

void kwHull::registerVolumeFunctions() {
  const Core::kwMetaObject* self = getClassMetaSafe();
  const Core::kwMetaObject* aaBox = kwAABox::getClassMetaSafe();
  const Core::kwMetaObject* sphere = kwSphere::getClassMetaSafe();
  kwInstallIntersection(self, aaBox, &kwHullIntersectAABox);
  kwInstallIntersection(self, sphere, &kwHullIntersectSphere);
}

}  // namespace Math
