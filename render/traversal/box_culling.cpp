#include "render/traversal/box_culling.h"

#include <initializer_list>

namespace Sg {

int kwClassifyBox(const Math::kwVec3f& min, const Math::kwVec3f& max, const Math::kwMatrix44f& m) {
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  bool inside = true;
  // Planes w + k and w - k for k = x, y, z (columns 0 to 2; w is column 3).
  for (int column = 0; column < 3; ++column) {
    for (float sign : {1.0f, -1.0f}) {
      float largest = m.m[3][3] + sign * m.m[3][column];
      float smallest = largest;
      for (int axis = 0; axis < 3; ++axis) {
        const float c = m.m[axis][3] + sign * m.m[axis][column];
        largest += c * (c > 0.0f ? hi[axis] : lo[axis]);
        smallest += c * (c > 0.0f ? lo[axis] : hi[axis]);
      }
      if (largest < 0.0f) return kBoxOutside;
      if (!(smallest > 0.0f)) inside = false;
    }
  }
  return inside ? kBoxInside : kBoxStraddling;
}

}  // namespace Sg
