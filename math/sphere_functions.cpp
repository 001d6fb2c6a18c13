/*
 * Tests and grows a ball against boxes, planes, other balls, segments and points. Most tests
 * compare squared distances with squared radii, which avoids roots and counts touching as contact.
 * An empty self is answered first in the tests, while in the extend functions it takes on the
 * extent of what is added. Some functions go back through the volume's own contains, intersect and
 * extendBy, so they need the entries that registerVolumeFunctions installs.
 */
#include <cmath>

#include "math/aa_box.h"
#include "math/box.h"
#include "math/plane.h"
#include "math/ray.h"
#include "math/sphere.h"
#include "math/volume_install.h"

// The implemented entries of the sphere (self: centre c, radius r) against
// the other volumes, rays and points.

namespace Math {

namespace {

// Unchecked cast: correct only for a volume that really is a sphere.
inline const kwSphere* asSphere(const kwVolume* v) { return static_cast<const kwSphere*>(v); }
inline kwSphere* asSphere(kwVolume* v) { return static_cast<kwSphere*>(v); }

}  // namespace

bool kwSphere::kwSphereIntersectAABox(const kwVolume* self, const kwVolume* other) {
  // The box's version takes the box as self, hence the swapped arguments.
  return kwAABox::kwAABoxIntersectSphere(other, self);
}

bool kwSphere::kwSphereIntersectPlane(const kwVolume* self, const kwVolume* other) {
  const kwSphere* s = asSphere(self);
  const kwPlane* p = static_cast<const kwPlane*>(other);
  if (s->isEmpty()) return false;
  // The centre's distance past the plane may be at most the radius, the same condition as in the
  // plane's own sphere test.
  return p->_offset + s->_radius - p->_norm.dot(s->_center) >= 0.0f;
}

bool kwSphere::kwSphereIntersectSphere(const kwVolume* self, const kwVolume* other) {
  const kwSphere* s = asSphere(self);
  const kwSphere* t = asSphere(other);
  if (s->isEmpty() || t->isEmpty()) return false;
  // Radii 1 and 2 with centres 3 apart give 9 <= 9, so spheres that just touch intersect.
  const float r = s->_radius + t->_radius;
  return (s->_center - t->_center).lengthSquared() <= r * r;
}

// ALL when the farthest corner lies in the ball. Otherwise any overlap gives
// PARTIAL: a ball that meets the box without holding a corner (a small ball
// inside a large box, or one that bulges into a face) still shares points
// with it, and NONE would cull what is visible.
KW_MATH_CONTAINMENT_RESULTS kwSphere::kwSphereContainsAABox(const kwVolume* self, const kwVolume* other) {
  const kwSphere* s = asSphere(self);
  if (s->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  const kwAABox* b = static_cast<const kwAABox*>(other);
  const kwVec3f& c = s->_center;
  // lo and hi hold the squared distance from the centre to the box's two faces on each axis.
  // Taking the larger per axis leads to the farthest corner, the smaller to the nearest.
  const float lo[3] = {(c.x - b->_min.x) * (c.x - b->_min.x), (c.y - b->_min.y) * (c.y - b->_min.y),
                       (c.z - b->_min.z) * (c.z - b->_min.z)};
  const float hi[3] = {(c.x - b->_max.x) * (c.x - b->_max.x), (c.y - b->_max.y) * (c.y - b->_max.y),
                       (c.z - b->_max.z) * (c.z - b->_max.z)};
  // Summed over y, x, z.
  const int order[3] = {1, 0, 2};
  float far = 0.0f, near = 0.0f;
  for (int i : order) {
    far += lo[i] > hi[i] ? lo[i] : hi[i];
    near += lo[i] < hi[i] ? lo[i] : hi[i];
  }
  const float r2 = s->_radius * s->_radius;
  if (far <= r2) return KW_MATH_CONTAINMENT_RESULTS_ALL;
  // A NaN fails both comparisons above, so it is caught here and reported as PARTIAL instead of
  // being culled.
  if (near <= r2 || std::isnan(near)) return KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
  // No corner is inside, yet the two may still overlap. A ball of radius 1 centred in a box from
  // -10 to 10 has near = 300 against r2 = 1, and only this test finds the contact.
  return kwAABox::kwAABoxIntersectSphere(other, self) ? KW_MATH_CONTAINMENT_RESULTS_PARTIAL
                                                      : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

KW_MATH_CONTAINMENT_RESULTS kwSphere::kwSphereContainsPlane(const kwVolume* self, const kwVolume* other) {
  if (asSphere(self)->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  // A half-space is unbounded and cannot fit in a ball, so ALL is never returned.
  return other->intersect(self) ? KW_MATH_CONTAINMENT_RESULTS_PARTIAL : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

KW_MATH_CONTAINMENT_RESULTS kwSphere::kwSphereContainsSphere(const kwVolume* self, const kwVolume* other) {
  const kwSphere* s = asSphere(self);
  const kwSphere* t = asSphere(other);
  if (s->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  const float q = (s->_center - t->_center).lengthSquared();
  const float inner = s->_radius - t->_radius;
  const float outer = s->_radius + t->_radius;
  // The radius comparison is needed because squaring loses the sign of inner. With radii 1 and 3
  // and centres 1 apart, inner is -2 and 1 <= 4 would wrongly pass; the check sends this case on
  // to PARTIAL.
  if (t->_radius <= s->_radius && q <= inner * inner) return KW_MATH_CONTAINMENT_RESULTS_ALL;
  if (q <= outer * outer) return KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
  return KW_MATH_CONTAINMENT_RESULTS_NONE;
}

// Conservative: PARTIAL unless every face plane answers the same "no".
KW_MATH_CONTAINMENT_RESULTS kwSphere::kwSphereContainsBox(const kwVolume* self, const kwVolume* other) {
  const kwBox* x = static_cast<const kwBox*>(other);
  if (x->isEmpty() || asSphere(self)->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  // A ball beyond a single face gets false from that plane and true from the opposite one, so the
  // answers differ and the result is PARTIAL. The function never returns ALL.
  const bool v0 = x->_planes[0]->intersect(self);
  for (int k = 1; k < 6; ++k) {
    if (x->_planes[k]->intersect(self) != v0) return KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
  }
  return v0 ? KW_MATH_CONTAINMENT_RESULTS_PARTIAL : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

void kwSphere::kwSphereExtendByAABox(kwVolume* self, const kwVolume* other) {
  const kwAABox* b = static_cast<const kwAABox*>(other);
  if (b->isEmpty()) return;
  kwSphere* s = asSphere(self);
  if (s->isEmpty()) {
    // An empty sphere becomes the ball through the box's corners: centred on the box, with the
    // distance to _max as radius.
    b->getCenter(s->_center);
    s->_radius = std::sqrt((s->_center - b->_max).lengthSquared() + kwMathFltMin);
    return;
  }
  // A non-empty sphere grows over the corners instead; as a ball is convex, holding the corners
  // means holding the box.
  kwVec3f corners[8];
  b->getCorners(corners);
  self->extendBy(corners, 8);
}

void kwSphere::kwSphereExtendBySphere(kwVolume* self, const kwVolume* other) {
  const kwSphere* t = asSphere(other);
  if (t->isEmpty()) return;
  kwSphere* s = asSphere(self);
  if (s->isEmpty()) {
    s->_center = t->_center;
    s->_radius = t->_radius;
    return;
  }
  const float q = (s->_center - t->_center).lengthSquared();
  const float inner = s->_radius - t->_radius;
  // For nearly equal centres the direction between them is unreliable and the division by dist
  // could fail, so only the larger radius is kept.
  if (q <= kwMathEpsilonW) {
    if (t->_radius > s->_radius) s->_radius = t->_radius;
  } else if (q >= inner * inner) {
    // Not nested: the new sphere spans the two far points along the centre line.
    const float dist = std::sqrt(q);
    // w points from t's centre to s's. Balls of radius 1 at 0 and 4 have far points -1 and 5,
    // giving centre 2 and radius 0.5 * (1 + 4 + 1) = 3. The centre is set first because it needs
    // the old radius.
    const kwVec3f w = (s->_center - t->_center) * (1.0f / dist);
    s->_center = (t->_center - w * t->_radius) * 0.5f + (s->_center + w * s->_radius) * 0.5f;
    s->_radius = 0.5f * (s->_radius + dist + t->_radius);
  } else if (s->_radius < t->_radius) {
    s->_center = t->_center;
    s->_radius = t->_radius;
  }
}

bool kwSphere::kwSphereIntersectRay(const kwVolume* self, const kwRay* ray) {
  const kwSphere* s = asSphere(self);
  if (s->isEmpty()) return false;
  const kwVec3f v = s->_center - ray->_pos;
  // l is the distance along the ray to the point nearest the centre, which holds only for a unit
  // direction.
  const float l = v.dot(ray->_dir);
  // t is the squared half chord: the squared radius less the squared distance from the centre to
  // the line. Negative means the line misses the ball.
  const float t = l * l + s->_radius * s->_radius - v.x * v.x - v.y * v.y - v.z * v.z;
  if (t < 0.0f) return false;
  const float r = std::sqrt(t);
  const float len = ray->_len;
  // The line crosses the surface at l - r and l + r, where r is the half chord, not the radius. A
  // centre 5 ahead with radius 1 gives 4 and 6, so a length of 4.5 hits and a length of 3 does
  // not.
  if (l - r >= 0.0f && l - r <= len) return true;
  return l + r >= 0.0f && l + r <= len;
}

KW_MATH_CONTAINMENT_RESULTS kwSphere::kwSphereContainsRay(const kwVolume* self, const kwRay* ray) {
  if (asSphere(self)->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  const bool a = self->contains(ray->_pos) != KW_MATH_CONTAINMENT_RESULTS_NONE;
  const bool b = self->contains(ray->_pos + ray->_dir * ray->_len) != KW_MATH_CONTAINMENT_RESULTS_NONE;
  if (a && b) return KW_MATH_CONTAINMENT_RESULTS_ALL;
  if (a || b) return KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
  // With both ends outside, the segment can still pass through the ball, which the surface test
  // detects.
  return self->intersect(ray) ? KW_MATH_CONTAINMENT_RESULTS_PARTIAL : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

void kwSphere::kwSphereExtendByRay(kwVolume* self, const kwRay* ray) {
  // Covering both ends is enough, since a ball is convex. The second call grows the sphere left by
  // the first.
  self->extendBy(ray->_pos);
  self->extendBy(ray->_pos + ray->_dir * ray->_len);
}

KW_MATH_CONTAINMENT_RESULTS kwSphere::kwSphereContainsVec(const kwVolume* self, const kwVec3f& p) {
  const kwSphere* s = asSphere(self);
  if (s->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  return (s->_center - p).lengthSquared() <= s->_radius * s->_radius ? KW_MATH_CONTAINMENT_RESULTS_ALL
                                                                     : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

// The smallest sphere that holds the old sphere and p.
void kwSphere::kwSphereExtendByVec(kwVolume* self, const kwVec3f& p) {
  kwSphere* s = asSphere(self);
  if (s->isEmpty()) {
    s->_center = p;
    // Radius 0 makes a ball that holds just p and no longer counts as empty.
    s->_radius = 0.0f;
    return;
  }
  const float q = (s->_center - p).lengthSquared();
  if (q <= s->_radius * s->_radius) return;
  const float dist = std::sqrt(q);
  // p lies outside here, so dist is greater than the radius and not zero. The new centre is midway
  // between p and the point of the old ball farthest from it: centre 0, radius 1 and p at 3 give
  // centre 1 and radius 2.
  const float g = s->_radius / dist;
  s->_center = p * 0.5f + (s->_center + (s->_center - p) * g) * 0.5f;
  s->_radius = 0.5f * (s->_radius + dist);
}

void kwSphere::registerVolumeFunctions() {
  const Core::kwMetaObject* self = getClassMetaSafe();
  const Core::kwMetaObject* aaBox = kwAABox::getClassMetaSafe();
  const Core::kwMetaObject* plane = kwPlane::getClassMetaSafe();
  const Core::kwMetaObject* box = kwBox::getClassMetaSafe();

  kwInstallIntersection(self, aaBox, &kwSphereIntersectAABox);
  kwInstallIntersection(self, plane, &kwSphereIntersectPlane);
  kwInstallIntersection(self, self, &kwSphereIntersectSphere);

  kwInstallContains(self, aaBox, &kwSphereContainsAABox);
  kwInstallContains(self, box, &kwSphereContainsBox);
  kwInstallContains(self, plane, &kwSphereContainsPlane);
  kwInstallContains(self, self, &kwSphereContainsSphere);

  // No entry is installed for extending by a plane; no finite ball can hold a half-space.
  kwInstallExtendBy(self, aaBox, &kwSphereExtendByAABox);
  kwInstallExtendBy(self, self, &kwSphereExtendBySphere);

  kwInstallSingles(self, &kwSphereIntersectRay, &kwSphereContainsRay, &kwSphereExtendByRay,
                   &kwSphereContainsVec, &kwSphereExtendByVec);
}

}  // namespace Math
