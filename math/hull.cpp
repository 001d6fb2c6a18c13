/*
 * Moves a convex hull's planes through a matrix and registers the class, with
 * registerVolumeFunctions as the post-registration step that installs the box and sphere tests.
 */
#include "math/hull.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/fields/vector_kind.h"
#include "math/constants.h"
#include "math/meta/math_meta_fields.h"
#include "math/volume_transform.h"

namespace Math {

KW_REGISTER_CLASS(kwHull, KW_FIELDS_kwHull, ::Core::kwPostRegistration{&kwHull::registerVolumeFunctions})

// The plain form keeps the planes 16-byte aligned like the field does.
kwHull::kwHull() {
  getClassMetaSafe();
  _planes.getMemory().setAlignment(16);
}

void kwHull::transform(const kwMatrix44f& m) {
  for (kwVec4f& plane : _planes) {
    const kwVec3f n(plane.x, plane.y, plane.z);
    // This point lies on the plane only if n has unit length: (0, 0, 1, -2) gives (0, 0, 2), and a
    // move by 3 along Z then yields (0, 0, 1, -5).
    kwVec3f q = n * -plane.w;
    q.transformPoint(q, m);
    const kwVec3f n2 = kwTransformPlaneNormal(n, m);
    plane = kwVec4f(n2.x, n2.y, n2.z, -n2.dot(q));
  }
}

void kwHull::getCenter(kwVec3f& out) const { out = KW_VEC3F_ZERO; }

}  // namespace Math
