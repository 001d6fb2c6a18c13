#include <cmath>

#include "math/aa_box.h"
#include "math/box.h"
#include "math/plane.h"
#include "math/ray.h"
#include "math/sphere.h"
#include "math/volume_install.h"

// The implemented entries of the oriented box (self: planes P0 ... P5 with
// normals n_k and offsets d_k, inside where n_k . q - d_k <= 0 for all k)
// against the other volumes, rays and points.

namespace Math {

namespace {

inline const kwBox* asBox(const kwVolume* v) { return static_cast<const kwBox*>(v); }
inline kwBox* asBox(kwVolume* v) { return static_cast<kwBox*>(v); }

// Classification of a point set (the set bits of `valid`) against the box:
// ALL when every point is inside every plane; PARTIAL when every plane has at
// least one point inside; NONE when some plane has every point outside (the
// convex hull of the points then lies wholly outside that plane).
KW_MATH_CONTAINMENT_RESULTS classify(const kwBox* x, const kwVec3f* points, uint32_t valid) {
  if (valid == 0) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  bool all = true;
  for (const kwPlane* p : x->_planes) {
    bool someInside = false;
    for (int i = 0; i < 8; ++i) {
      if (!(valid & (1u << i))) continue;
      if (p->distance(points[i]) <= 0.0f) {
        someInside = true;
      } else {
        all = false;
      }
    }
    if (!someInside) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  }
  return all ? KW_MATH_CONTAINMENT_RESULTS_ALL : KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
}

inline bool holds(const kwBox* x, const kwVec3f& p) {
  for (const kwPlane* q : x->_planes) {
    if (!(q->distance(p) <= 0.0f)) return false;
  }
  return true;
}

inline void extendByPoint(kwBox* x, const kwVec3f& p) {
  for (kwPlane* q : x->_planes) {
    const float h = q->_norm.dot(p);
    if (q->_offset < h) q->_offset = h;
  }
}

// The box's corners against one plane: how many lie in its half-space.
KW_MATH_CONTAINMENT_RESULTS cornersInPlane(const kwBox* x, const kwPlane* p) {
  kwVec3f corners[8];
  const uint32_t valid = x->getCorners(corners);
  int inside = 0, counted = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(valid & (1u << i))) continue;
    ++counted;
    if (p->distance(corners[i]) <= 0.0f) ++inside;
  }
  if (inside == 0) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  return inside == counted ? KW_MATH_CONTAINMENT_RESULTS_ALL : KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
}

}  // namespace

bool kwBox::kwBoxIntersectBox(const kwVolume* self, const kwVolume* other) {
  const kwBox* x = asBox(self);
  const kwBox* y = asBox(other);
  if (x->isEmpty() || y->isEmpty()) return false;
  kwVec3f corners[8];
  const uint32_t valid = y->getCorners(corners);
  return classify(x, corners, valid) != KW_MATH_CONTAINMENT_RESULTS_NONE;
}

bool kwBox::kwBoxIntersectAABox(const kwVolume* self, const kwVolume* other) {
  return kwBoxContainsAABox(self, other) != KW_MATH_CONTAINMENT_RESULTS_NONE;
}

bool kwBox::kwBoxIntersectPlane(const kwVolume* self, const kwVolume* other) {
  return cornersInPlane(asBox(self), static_cast<const kwPlane*>(other)) != KW_MATH_CONTAINMENT_RESULTS_NONE;
}

bool kwBox::kwBoxIntersectSphere(const kwVolume* self, const kwVolume* other) {
  return kwBoxContainsSphere(self, other) != KW_MATH_CONTAINMENT_RESULTS_NONE;
}

KW_MATH_CONTAINMENT_RESULTS kwBox::kwBoxContainsAABox(const kwVolume* self, const kwVolume* other) {
  const kwBox* x = asBox(self);
  const kwAABox* b = static_cast<const kwAABox*>(other);
  if (x->isEmpty() || b->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  kwVec3f corners[8];
  b->getCorners(corners);
  return classify(x, corners, 0xFFu);
}

KW_MATH_CONTAINMENT_RESULTS kwBox::kwBoxContainsBox(const kwVolume* self, const kwVolume* other) {
  const kwBox* x = asBox(self);
  const kwBox* y = asBox(other);
  if (x->isEmpty() || y->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  kwVec3f corners[8];
  const uint32_t valid = y->getCorners(corners);
  return classify(x, corners, valid);
}

KW_MATH_CONTAINMENT_RESULTS kwBox::kwBoxContainsPlane(const kwVolume* self, const kwVolume* other) {
  return cornersInPlane(asBox(self), static_cast<const kwPlane*>(other));
}

// A sphere wholly outside any one face plane misses the box (NONE); one
// inside all six half-spaces by its radius is ALL; anything else PARTIAL.
KW_MATH_CONTAINMENT_RESULTS kwBox::kwBoxContainsSphere(const kwVolume* self, const kwVolume* other) {
  const kwBox* x = asBox(self);
  const kwSphere* s = static_cast<const kwSphere*>(other);
  if (x->isEmpty() || s->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  bool all = true;
  for (const kwPlane* p : x->_planes) {
    const float h = p->distance(s->_center);
    if (h > s->_radius) return KW_MATH_CONTAINMENT_RESULTS_NONE;
    if (!(h <= -s->_radius)) all = false;
  }
  return all ? KW_MATH_CONTAINMENT_RESULTS_ALL : KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
}

void kwBox::kwBoxExtendByBox(kwVolume* self, const kwVolume* other) {
  kwVec3f corners[8];
  const uint32_t valid = asBox(other)->getCorners(corners);
  for (int i = 0; i < 8; ++i) {
    if (valid & (1u << i)) extendByPoint(asBox(self), corners[i]);
  }
}

void kwBox::kwBoxExtendByAABox(kwVolume* self, const kwVolume* other) {
  for (kwPlane* p : asBox(self)->_planes) kwPlane::kwPlaneExtendByAABox(p, other);
}

void kwBox::kwBoxExtendBySphere(kwVolume* self, const kwVolume* other) {
  const kwSphere* s = static_cast<const kwSphere*>(other);
  if (s->isEmpty()) return;
  for (kwPlane* p : asBox(self)->_planes) {
    const float h = p->_norm.dot(s->_center + p->_norm * s->_radius);
    if (p->_offset < h) p->_offset = h;
  }
}

bool kwBox::kwBoxIntersectRay(const kwVolume* self, const kwRay* ray) {
  return kwBoxContainsRay(self, ray) != KW_MATH_CONTAINMENT_RESULTS_NONE;
}

// When neither end lies inside, the segment is clipped against the six
// planes: it crosses the box (PARTIAL) exactly when a piece of it survives.
// A negative length runs the segment backwards from the origin.
KW_MATH_CONTAINMENT_RESULTS kwBox::kwBoxContainsRay(const kwVolume* self, const kwRay* ray) {
  const kwBox* x = asBox(self);
  if (x->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  const kwVec3f& o = ray->_pos;
  const kwVec3f& u = ray->_dir;
  const bool a = holds(x, o);
  const bool b = holds(x, o + u * ray->_len);
  if (a && b) return KW_MATH_CONTAINMENT_RESULTS_ALL;
  if (a || b) return KW_MATH_CONTAINMENT_RESULTS_PARTIAL;

  float t0 = ray->_len < 0.0f ? ray->_len : 0.0f;
  float t1 = ray->_len < 0.0f ? 0.0f : ray->_len;
  for (const kwPlane* p : x->_planes) {
    // Inside where t den <= num.
    const float den = p->_norm.dot(u);
    const float num = p->_offset - p->_norm.dot(o);
    if (std::fabs(den) < kwMathEpsilonW) {
      if (!(num >= 0.0f)) return KW_MATH_CONTAINMENT_RESULTS_NONE;
      continue;
    }
    const float t = num / den;
    if (den > 0.0f) {
      if (t < t1) t1 = t;
    } else if (t > t0) {
      t0 = t;
    }
    if (!(t0 <= t1)) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  }
  return KW_MATH_CONTAINMENT_RESULTS_PARTIAL;
}

void kwBox::kwBoxExtendByRay(kwVolume* self, const kwRay* ray) {
  kwBoxExtendByVec(self, ray->_pos);
  kwBoxExtendByVec(self, ray->_pos + ray->_dir * ray->_len);
}

KW_MATH_CONTAINMENT_RESULTS kwBox::kwBoxContainsVec(const kwVolume* self, const kwVec3f& p) {
  const kwBox* x = asBox(self);
  if (x->isEmpty()) return KW_MATH_CONTAINMENT_RESULTS_NONE;
  return holds(x, p) ? KW_MATH_CONTAINMENT_RESULTS_ALL : KW_MATH_CONTAINMENT_RESULTS_NONE;
}

void kwBox::kwBoxExtendByVec(kwVolume* self, const kwVec3f& p) { extendByPoint(asBox(self), p); }

void kwBox::registerVolumeFunctions() {
  const Core::kwMetaObject* self = getClassMetaSafe();
  const Core::kwMetaObject* aaBox = kwAABox::getClassMetaSafe();
  const Core::kwMetaObject* plane = kwPlane::getClassMetaSafe();
  const Core::kwMetaObject* sphere = kwSphere::getClassMetaSafe();

  kwInstallIntersection(self, aaBox, &kwBoxIntersectAABox);
  kwInstallIntersection(self, self, &kwBoxIntersectBox);
  kwInstallIntersection(self, plane, &kwBoxIntersectPlane);
  kwInstallIntersection(self, sphere, &kwBoxIntersectSphere);

  kwInstallContains(self, aaBox, &kwBoxContainsAABox);
  kwInstallContains(self, self, &kwBoxContainsBox);
  kwInstallContains(self, plane, &kwBoxContainsPlane);
  kwInstallContains(self, sphere, &kwBoxContainsSphere);

  kwInstallExtendBy(self, aaBox, &kwBoxExtendByAABox);
  kwInstallExtendBy(self, self, &kwBoxExtendByBox);
  kwInstallExtendBy(self, sphere, &kwBoxExtendBySphere);

  kwInstallSingles(self, &kwBoxIntersectRay, &kwBoxContainsRay, &kwBoxExtendByRay, &kwBoxContainsVec,
                   &kwBoxExtendByVec);
}

}  // namespace Math
