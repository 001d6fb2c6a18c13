/*
 * Tests and grows an axis-aligned box against other volumes, rays and points.
 * registerVolumeFunctions installs these functions under pairs of class meta objects, so a general
 * call on a volume can reach the one for its operand types. Tests against oriented boxes and hulls
 * are handed to those classes with the operands exchanged; the rest are computed here per axis.
 * Boundaries belong to the box, so touching counts as intersecting. The extend functions change
 * only self, and they rely on an empty box having its limits reversed.
 */
#include <cfloat>
#include <cmath>

#include "math/aa_box.h"
#include "math/box.h"
#include "math/hull.h"
#include "math/plane.h"
#include "math/ray.h"
#include "math/sphere.h"
#include "math/volume_install.h"

// The implemented entries of the axis-aligned box (self) against the other
// volumes, rays and points. B = self (min m, max M).

namespace Math {

namespace {

// The cast is unchecked: the volume must really be a kwAABox, which the class pair used at
// registration stands for.
inline const kwAABox* asAABox(const kwVolume* v) { return static_cast<const kwAABox*>(v); }
inline kwAABox* asAABox(kwVolume* v) { return static_cast<kwAABox*>(v); }

// m <= p <= M on every axis; NaN is outside.
inline bool holds(const kwAABox* b, const kwVec3f& p) {
  return b->_min.x <= p.x && p.x <= b->_max.x && b->_min.y <= p.y && p.y <= b->_max.y &&
         b->_min.z <= p.z && p.z <= b->_max.z;
}

// When either argument is NaN the comparison is false and b is returned, so the order of the
// arguments matters.
inline float selectMin(float a, float b) { return a < b ? a : b; }
inline float selectMax(float a, float b) { return a > b ? a : b; }

inline void extendByPoint(kwAABox* b, const kwVec3f& p) {
  // Both limits are updated for each point, since the first point added to an empty box has to set
  // the minimum and the maximum alike.
  b->_min = kwVec3f(selectMin(b->_min.x, p.x), selectMin(b->_min.y, p.y), selectMin(b->_min.z, p.z));
  b->_max = kwVec3f(selectMax(b->_max.x, p.x), selectMax(b->_max.y, p.y), selectMax(b->_max.z, p.z));
}

// The corner nearest to the plane's inside: on each axis whose octant bit is
// set (the normal is negative there) the maximum, otherwise the minimum.
inline kwVec3f nearestCorner(const kwAABox* b, uint32_t octant) {
  // Octant 2, a normal negative on y only, gives (min x, max y, min z). No other corner of the box
  // has a smaller signed distance to the plane.
  return kwVec3f((octant & 4) ? b->_max.x : b->_min.x, (octant & 2) ? b->_max.y : b->_min.y,
                 (octant & 1) ? b->_max.z : b->_min.z);
}

}  // namespace

bool kwAABox::kwAABoxIntersectAABox(const kwVolume* self, const kwVolume* other) {
  const kwAABox* b = asAABox(self);
  const kwAABox* d = asAABox(other);
  // Written as "overlaps" so that a comparison with NaN gives false.
  return d->_min.x <= b->_max.x && b->_min.x <= d->_max.x && d->_min.y <= b->_max.y &&
         b->_min.y <= d->_max.y && d->_min.z <= b->_max.z && b->_min.z <= d->_max.z;
}

bool kwAABox::kwAABoxIntersectPlane(const kwVolume* self, const kwVolume* other) {
  const kwAABox* b = asAABox(self);
  const kwPlane* p = static_cast<const kwPlane*>(other);
  // An empty box still has corner values, huge and reversed, and their distance would say nothing,
  // so it is excluded first.
  if (b->isEmpty()) return false;
  // The plane acts as a half-space: a box wholly on the negative side also intersects. Corner
  // distances from -5 to -2 give true, from 1 to 4 false.
  return p->distance(nearestCorner(b, p->_octant)) <= 0.0f;
}

bool kwAABox::kwAABoxIntersectSphere(const kwVolume* self, const kwVolume* other) {
  const kwAABox* b = asAABox(self);
  const kwSphere* s = static_cast<const kwSphere*>(other);
  if (b->isEmpty() || s->isEmpty()) return false;
  const float c[3] = {s->_center.x, s->_center.y, s->_center.z};
  const float m[3] = {b->_min.x, b->_min.y, b->_min.z};
  const float M[3] = {b->_max.x, b->_max.y, b->_max.z};
  // q becomes the squared distance from the centre to the nearest point of the box; an axis on
  // which the centre lies between the limits adds nothing. For a box from 0 to 1 and the centre
  // (4, 5, 0.5), q = 9 + 16 = 25, so a radius of 5 just touches. Comparing squares avoids a square
  // root.
  float q = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (c[i] < m[i]) {
      q += (c[i] - m[i]) * (c[i] - m[i]);
    } else if (c[i] > M[i]) {
      q += (c[i] - M[i]) * (c[i] - M[i]);
    }
  }
  return q <= s->_radius * s->_radius;
}

bool kwAABox::kwAABoxIntersectBox(const kwVolume* self, const kwVolume* other) {
  // Whichever operand is asked about containing the other, NONE means that they are apart, so the
  // exchanged containment result is enough here.
  return kwBox::kwBoxContainsAABox(other, self) != KW_MATH_CONTAINMENT_RESULTS_NONE;
}

bool kwAABox::kwAABoxIntersectHull(const kwVolume* self, const kwVolume* other) {
  return kwHull::kwHullIntersectAABox(other, self);
}

KW_MATH_CONTAINMENT_RESULTS kwAABox::kwAABoxContainsAABox(const kwVolume* self, const kwVolume* other) {
  const kwAABox* b = asAABox(self);
  const kwAABox* d = asAABox(other);
  // Emptiness is tested here because the overlap test has no such check. The overlap goes through
  // the general intersect call, so this function depends on the intersection entries being
  // installed.
  if (b->isEmpty() || d->isEmpty() || !self->intersect(other)) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  // Shared faces still count as contained. On each axis, self from 0 to 10 gives ALL for 2 to 10,
  // PARTIAL for 2 to 11 and NONE for 11 to 12.
  if (b->_min.x <= d->_min.x && b->_min.y <= d->_min.y && b->_min.z <= d->_min.z &&
      d->_max.x <= b->_max.x && d->_max.y <= b->_max.y && d->_max.z <= b->_max.z) {
    return KW_MATH_CONTAINMENT_RESULTS_ALL;
  }
  return KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
}

KW_MATH_CONTAINMENT_RESULTS kwAABox::kwAABoxContainsPlane(const kwVolume* self, const kwVolume* other) {
  if (asAABox(self)->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  // A plane is unbounded, so ALL is not a possible answer.
  return kwAABoxIntersectPlane(self, other) ? KW_MATH_CONTAINMENT_RESULTS_PARTIAL
                                            : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

// ALL needs every face at least r from the centre on the inner side. The
// face distances are measured towards the inside, so a sphere whose centre
// lies outside the box (which only touches it) is never ALL.
KW_MATH_CONTAINMENT_RESULTS kwAABox::kwAABoxContainsSphere(const kwVolume* self, const kwVolume* other) {
  if (!kwAABoxIntersectSphere(self, other)) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  const kwAABox* b = asAABox(self);
  const kwSphere* s = static_cast<const kwSphere*>(other);
  const kwVec3f& c = s->_center;
  const float r = s->_radius;
  // For a box from 0 to 10 and a centre at 3 on each axis, a radius of 3 touches three faces and
  // is still ALL; a radius of 4 is PARTIAL.
  const bool inside = c.x - b->_min.x >= r && b->_max.x - c.x >= r && c.y - b->_min.y >= r &&
                      b->_max.y - c.y >= r && c.z - b->_min.z >= r && b->_max.z - c.z >= r;
  return inside ? KW_MATH_CONTAINMENT_RESULTS_ALL : KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
}

KW_MATH_CONTAINMENT_RESULTS kwAABox::kwAABoxContainsBox(const kwVolume* self, const kwVolume* other) {
  return kwBox::kwBoxContainsAABox(other, self);
}

void kwAABox::kwAABoxExtendByAABox(kwVolume* self, const kwVolume* other) {
  kwAABox* b = asAABox(self);
  const kwAABox* d = asAABox(other);
  // No emptiness test: an empty d leaves b as it is, an empty b becomes d.
  b->_min = kwVec3f(selectMin(b->_min.x, d->_min.x), selectMin(b->_min.y, d->_min.y),
                    selectMin(b->_min.z, d->_min.z));
  b->_max = kwVec3f(selectMax(b->_max.x, d->_max.x), selectMax(b->_max.y, d->_max.y),
                    selectMax(b->_max.z, d->_max.z));
}

void kwAABox::kwAABoxExtendBySphere(kwVolume* self, const kwVolume* other) {
  const kwSphere* s = static_cast<const kwSphere*>(other);
  // Without this return, the two points below would stretch the box towards the centre of a sphere
  // that holds nothing.
  if (s->isEmpty()) return;
  const kwVec3f r(s->_radius, s->_radius, s->_radius);
  kwAABox* b = asAABox(self);
  // Two opposite corners of the sphere's bounding cube are enough, because limits are kept per
  // axis. Centre (1, 2, 3) with radius 2 adds (-1, 0, 1) and (3, 4, 5).
  extendByPoint(b, s->_center - r);
  extendByPoint(b, s->_center + r);
}

void kwAABox::kwAABoxExtendByBox(kwVolume* self, const kwVolume* other) {
  kwVec3f corners[8];
  const uint32_t valid = static_cast<const kwBox*>(other)->getCorners(corners);
  for (int k = 0; k < 8; ++k) {
    // Bit k of the mask says whether corner k may be used: 0x0F takes corners 0 to 3, and a mask
    // of 0 leaves self unchanged.
    if (valid & (1u << k)) extendByPoint(asAABox(self), corners[k]);
  }
}

// Slab test. A ray that starts inside the box always intersects, whatever its
// length; otherwise the entry parameter has to lie within the length.
bool kwAABox::kwAABoxIntersectRay(const kwVolume* self, const kwRay* ray) {
  const kwAABox* b = asAABox(self);
  const kwVec3f& o = ray->_pos;
  // Besides giving the early answer, this leaves only starts outside the box for the slabs below,
  // so a negative entry parameter need not be handled as a hit.
  if (holds(b, o)) return true;
  const float oo[3] = {o.x, o.y, o.z};
  const float uu[3] = {ray->_dir.x, ray->_dir.y, ray->_dir.z};
  const float m[3] = {b->_min.x, b->_min.y, b->_min.z};
  const float M[3] = {b->_max.x, b->_max.y, b->_max.z};
  // The range of parameters inside all slabs seen so far; it starts unbounded and each axis can
  // only narrow it.
  float tNear = -FLT_MAX, tFar = FLT_MAX;
  for (int i = 0; i < 3; ++i) {
    // A direction almost parallel to the slab would divide by nearly zero. Such a ray stays at its
    // starting coordinate on this axis, so it misses if that is outside the limits and otherwise
    // the axis sets no bound.
    if (std::fabs(uu[i]) < kwMathEpsilonW) {
      if (M[i] < oo[i] || oo[i] < m[i]) return false;
      continue;
    }
    const float t1 = (m[i] - oo[i]) / uu[i];
    const float t2 = (M[i] - oo[i]) / uu[i];
    // With a negative direction the maximum face is met first, so the two parameters are ordered
    // before use.
    const float tMin = t1 > t2 ? t2 : t1;
    const float tMax = t1 > t2 ? t1 : t2;
    if (tMax < tFar) tFar = tMax;
    if (tMin > tNear) tNear = tMin;
    // The slabs are crossed at different times: x during 2 to 3 and y during 4 to 5 leave tNear =
    // 4 above tFar = 3, a miss.
    if (tNear > tFar) return false;
    // The ray left this slab before its start, so the box lies behind it.
    if (tFar < 0.0f) return false;
  }
  // The parameter counts multiples of _dir, as _len does. From x = -2 along +x to a box from 0 to
  // 1, tNear is 2: a length of 2 reaches it, 1.5 does not.
  return std::fabs(tNear) <= ray->_len;
}

KW_MATH_CONTAINMENT_RESULTS kwAABox::kwAABoxContainsRay(const kwVolume* self, const kwRay* ray) {
  const kwAABox* b = asAABox(self);
  if (b->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  const bool a = holds(b, ray->_pos);
  const bool e = holds(b, ray->_pos + ray->_dir * ray->_len);
  // The box is convex, so two end points inside mean that the whole segment is.
  if (a && e) return KW_MATH_CONTAINMENT_RESULTS_ALL;
  if (a || e) return KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
  // With both ends outside, the ray may still pass through the middle, which only the slab test
  // can find.
  return kwAABoxIntersectRay(self, ray) ? KW_MATH_CONTAINMENT_RESULTS_PARTIAL
                                        : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

void kwAABox::kwAABoxExtendByRay(kwVolume* self, const kwRay* ray) {
  // The box of a segment is the box of its two ends, so nothing between them needs adding.
  extendByPoint(asAABox(self), ray->_pos);
  extendByPoint(asAABox(self), ray->_pos + ray->_dir * ray->_len);
}

KW_MATH_CONTAINMENT_RESULTS kwAABox::kwAABoxContainsVec(const kwVolume* self, const kwVec3f& p) {
  // A point has no extent, so PARTIAL can't occur.
  return holds(asAABox(self), p) ? KW_MATH_CONTAINMENT_RESULTS_ALL : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

void kwAABox::kwAABoxExtendByVec(kwVolume* self, const kwVec3f& p) { extendByPoint(asAABox(self), p); }

void kwAABox::registerVolumeFunctions() {
  // The meta objects are the keys of the installed entries, and fetching them through
  // getClassMetaSafe also registers the other four classes, so this comes before the installs.
  const Core::kwMetaObject* self = getClassMetaSafe();
  const Core::kwMetaObject* plane = kwPlane::getClassMetaSafe();
  const Core::kwMetaObject* sphere = kwSphere::getClassMetaSafe();
  const Core::kwMetaObject* box = kwBox::getClassMetaSafe();
  const Core::kwMetaObject* hull = kwHull::getClassMetaSafe();

  // In each entry the first class is the one passed as self, the second the one passed as other.
  // Swapping them would send a wrong type into the unchecked casts above.
  kwInstallIntersection(self, self, &kwAABoxIntersectAABox);
  kwInstallIntersection(self, box, &kwAABoxIntersectBox);
  kwInstallIntersection(self, plane, &kwAABoxIntersectPlane);
  kwInstallIntersection(self, sphere, &kwAABoxIntersectSphere);
  kwInstallIntersection(self, hull, &kwAABoxIntersectHull);

  kwInstallContains(self, self, &kwAABoxContainsAABox);
  kwInstallContains(self, box, &kwAABoxContainsBox);
  kwInstallContains(self, plane, &kwAABoxContainsPlane);
  kwInstallContains(self, sphere, &kwAABoxContainsSphere);

  // Extension is installed for the box, the oriented box and the sphere; a plane has no finite
  // extent to add.
  kwInstallExtendBy(self, self, &kwAABoxExtendByAABox);
  kwInstallExtendBy(self, box, &kwAABoxExtendByBox);
  kwInstallExtendBy(self, sphere, &kwAABoxExtendBySphere);

  // These take a ray or a point instead of a second volume, so one class is the whole key. The
  // order is intersect, contain and extend for rays, then contain and extend for points.
  kwInstallSingles(self, &kwAABoxIntersectRay, &kwAABoxContainsRay, &kwAABoxExtendByRay,
                   &kwAABoxContainsVec, &kwAABoxExtendByVec);
}

}  // namespace Math
