/*
 * Tests and grows a half-space against boxes, spheres, other planes, segments and points. Nearly
 * every answer comes from the signed distance to the boundary, where zero or less means inside, so
 * touching counts as contact. The extend functions move only _offset and never turn the normal.
 * registerVolumeFunctions files each function under its pair of classes; the functions cast their
 * arguments unchecked and depend on being filed under the right pair.
 */
#include <cmath>

#include "math/aa_box.h"
#include "math/box.h"
#include "math/plane.h"
#include "math/ray.h"
#include "math/sphere.h"
#include "math/volume_install.h"

// The implemented entries of the plane (self: half-space n . p <= d) against
// the other volumes, rays and points.

namespace Math {

namespace {

// static_cast does no run-time check, so the volume passed in must really be a plane.
inline const kwPlane* asPlane(const kwVolume* v) { return static_cast<const kwPlane*>(v); }
inline kwPlane* asPlane(kwVolume* v) { return static_cast<kwPlane*>(v); }

}  // namespace

// Swaps the arguments, because the box's version takes the box as self. Both directions then share
// one test and cannot disagree.
bool kwPlane::kwPlaneIntersectAABox(const kwVolume* self, const kwVolume* other) {
  return kwAABox::kwAABoxIntersectPlane(other, self);
}

bool kwPlane::kwPlaneIntersectPlane(const kwVolume* self, const kwVolume* other) {
  // Normals n and -n sum to about zero. The second half-space is then n . p >= -q._offset, which
  // meets n . p <= p._offset when the two offsets sum to zero or more. Offsets 3 and -2 leave the
  // slab from 2 to 3; offsets 3 and -4 leave nothing.
  const kwPlane* p = asPlane(self);
  const kwPlane* q = asPlane(other);
  // Only opposite half-spaces can be disjoint.
  if ((p->_norm + q->_norm).lengthSquared() < kwMathEpsilonW) return p->_offset + q->_offset >= 0.0f;
  return true;
}

bool kwPlane::kwPlaneIntersectSphere(const kwVolume* self, const kwVolume* other) {
  const kwSphere* s = static_cast<const kwSphere*>(other);
  if (s->isEmpty()) return false;
  // The ball reaches _radius past its centre, so a centre outside by 2 still touches when the
  // radius is 2.
  return asPlane(self)->distance(s->_center) <= s->_radius;
}

KW_MATH_CONTAINMENT_RESULTS kwPlane::kwPlaneContainsAABox(const kwVolume* self, const kwVolume* other) {
  const kwPlane* p = asPlane(self);
  const kwAABox* b = static_cast<const kwAABox*>(other);
  // An octant above 7 names no corner, so it must be turned away before getCorner uses it.
  if (b->isEmpty() || p->_octant > 7) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  // getCorner(octant) is the corner farthest along n, getCorner(7 - octant)
  // the nearest.
  kwVec3f f, g;
  b->getCorner(p->_octant, f);
  if (p->distance(f) <= 0.0f) return KW_MATH_CONTAINMENT_RESULTS_ALL;
  // 7 - octant flips the sign choice on all three axes: octant 5 (binary 101) pairs with 2 (010),
  // the diagonally opposite corner.
  b->getCorner(7 - p->_octant, g);
  return p->distance(g) <= 0.0f ? KW_MATH_CONTAINMENT_RESULTS_PARTIAL : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

// Q's half-space lies inside P's only when the normals agree and Q's
// boundary is not beyond P's. Opposite half-spaces are disjoint or overlap
// (never nested); planes at an angle always overlap.
KW_MATH_CONTAINMENT_RESULTS kwPlane::kwPlaneContainsPlane(const kwVolume* self, const kwVolume* other) {
  const kwPlane* p = asPlane(self);
  const kwPlane* q = asPlane(other);
  // For unit normals g is the cosine of the angle between them: near 1 they agree, near -1 they
  // oppose.
  const float g = p->_norm.dot(q->_norm);
  if (std::fabs(g - 1.0f) < kwMathEpsilonW) {
    // With equal normals the smaller offset is the inner half-space: offset 3 lies wholly inside
    // offset 5, while the reverse is PARTIAL.
    return q->_offset <= p->_offset ? KW_MATH_CONTAINMENT_RESULTS_ALL : KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
  }
  if (std::fabs(g + 1.0f) < kwMathEpsilonW) {
    // The point of Q's boundary nearest the origin lies inside P exactly
    // when the two overlap.
    return p->distance(q->_norm * q->_offset) <= 0.0f ? KW_MATH_CONTAINMENT_RESULTS_PARTIAL
                                                      : KW_MATH_CONTAINMENT_RESULTS_NONE;
  }
  return KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
}

KW_MATH_CONTAINMENT_RESULTS kwPlane::kwPlaneContainsSphere(const kwVolume* self, const kwVolume* other) {
  const kwSphere* s = static_cast<const kwSphere*>(other);
  if (s->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  // h is the centre's signed distance. With radius 2, h = -2 is ALL, h from just above -2 up to 2
  // is PARTIAL, and anything larger is NONE.
  const float h = asPlane(self)->distance(s->_center);
  if (h <= -s->_radius) return KW_MATH_CONTAINMENT_RESULTS_ALL;
  return h <= s->_radius ? KW_MATH_CONTAINMENT_RESULTS_PARTIAL : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

void kwPlane::kwPlaneExtendByAABox(kwVolume* self, const kwVolume* other) {
  const kwAABox* b = static_cast<const kwAABox*>(other);
  if (b->isEmpty()) return;
  kwVec3f corners[8];
  b->getCorners(corners);
  // A box is the hull of its corners, so a half-space that holds the eight corners holds the whole
  // box.
  self->extendBy(corners, 8);
}

// Leaves the plane as it is, whatever the other plane may be.
void kwPlane::kwPlaneExtendByPlane(kwVolume*, const kwVolume*) {}

void kwPlane::kwPlaneExtendBySphere(kwVolume* self, const kwVolume* other) {
  const kwSphere* s = static_cast<const kwSphere*>(other);
  if (s->isEmpty()) return;
  kwPlane* p = asPlane(self);
  // The ball's farthest point along the normal gives n . c + radius for a unit normal: n . c = 3
  // and radius 2 raise an offset of 4 to 5.
  const float h = p->_norm.dot(s->_center + p->_norm * s->_radius);
  if (p->_offset < h) p->_offset = h;
}

// True when one end of the segment lies in the half-space.
bool kwPlane::kwPlaneIntersectRay(const kwVolume* self, const kwRay* ray) {
  const kwPlane* p = asPlane(self);
  // Distance changes linearly along the segment, so its lowest value is at one of the ends and no
  // inner point needs testing. The second term is the end point's distance, found without building
  // the point.
  const float h0 = p->distance(ray->_pos);
  return h0 <= 0.0f || h0 + ray->_len * p->_norm.dot(ray->_dir) <= 0.0f;
}

KW_MATH_CONTAINMENT_RESULTS kwPlane::kwPlaneContainsRay(const kwVolume* self, const kwRay* ray) {
  const kwPlane* p = asPlane(self);
  const bool a = p->distance(ray->_pos) <= 0.0f;
  const bool b = p->distance(ray->_pos + ray->_dir * ray->_len) <= 0.0f;
  // A half-space is convex, so a segment with both ends inside lies inside entirely.
  if (a && b) return KW_MATH_CONTAINMENT_RESULTS_ALL;
  return a || b ? KW_MATH_CONTAINMENT_RESULTS_PARTIAL : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

void kwPlane::kwPlaneExtendByRay(kwVolume* self, const kwRay* ray) {
  kwPlaneExtendByVec(self, ray->_pos);
  kwPlaneExtendByVec(self, ray->_pos + ray->_dir * ray->_len);
}

KW_MATH_CONTAINMENT_RESULTS kwPlane::kwPlaneContainsVec(const kwVolume* self, const kwVec3f& p) {
  return asPlane(self)->distance(p) <= 0.0f ? KW_MATH_CONTAINMENT_RESULTS_ALL : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

void kwPlane::kwPlaneExtendByVec(kwVolume* self, const kwVec3f& p) {
  kwPlane* q = asPlane(self);
  const float h = q->_norm.dot(p);
  // The offset only grows; a point already inside leaves the plane unchanged.
  if (q->_offset < h) q->_offset = h;
}

void kwPlane::registerVolumeFunctions() {
  const Core::kwMetaObject* self = getClassMetaSafe();
  const Core::kwMetaObject* aaBox = kwAABox::getClassMetaSafe();
  const Core::kwMetaObject* sphere = kwSphere::getClassMetaSafe();

  // The first class is the one the function receives as self and the second as other. Swapping
  // them would hand the unchecked casts the wrong type.
  kwInstallIntersection(self, aaBox, &kwPlaneIntersectAABox);
  kwInstallIntersection(self, self, &kwPlaneIntersectPlane);
  kwInstallIntersection(self, sphere, &kwPlaneIntersectSphere);

  kwInstallContains(self, aaBox, &kwPlaneContainsAABox);
  kwInstallContains(self, self, &kwPlaneContainsPlane);
  kwInstallContains(self, sphere, &kwPlaneContainsSphere);

  kwInstallExtendBy(self, aaBox, &kwPlaneExtendByAABox);
  kwInstallExtendBy(self, self, &kwPlaneExtendByPlane);
  kwInstallExtendBy(self, sphere, &kwPlaneExtendBySphere);

  kwInstallSingles(self, &kwPlaneIntersectRay, &kwPlaneContainsRay, &kwPlaneExtendByRay,
                   &kwPlaneContainsVec, &kwPlaneExtendByVec);
}

}  // namespace Math
