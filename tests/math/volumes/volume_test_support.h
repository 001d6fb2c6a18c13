#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "../math_test_support.h"
#include "math/aa_box.h"
#include "math/box.h"
#include "math/hull.h"
#include "math/meta/math_module.h"
#include "math/plane.h"
#include "math/ray.h"
#include "math/sphere.h"
#include "tests/support/object_system_environment.h"

// Shared pieces of the volume tests: a fixed registration order, signed
// distances that decide membership independently of the code under test,
// seeded random volumes of every class and copies of them.

namespace kwtest {

using namespace Math;

// The math step of start-up, then the five classes with the box first, so
// that the type indices are kwAABox 0, kwPlane 1, kwSphere 2, kwBox 3,
// kwHull 4 in every process.
inline void registerVolumes() {
  kwRegisterMathModule();
  kwAABox::getClassMetaSafe();
}

// Done once right after the object system starts as well, so that tests that
// build a plane or a sphere first see the same indices when the whole
// program runs in one process. (Defined after the object system's
// environment in every file, so it is added, and set up, after it.)
class VolumeRegistrationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { registerVolumes(); }
};
inline ::testing::Environment* const kVolumeRegistrationEnvironment [[maybe_unused]] =
    ::testing::AddGlobalTestEnvironment(new VolumeRegistrationEnvironment);

enum VolumeKind { kAABox, kPlane, kSphere, kBox, kHull, kKindCount };
inline const char* kindName(int k) {
  static const char* names[] = {"AABox", "Plane", "Sphere", "Box", "Hull"};
  return names[k];
}

// Signed distance-like value: <= 0 inside, > 0 outside; its magnitude bounds
// the distance to the boundary closely enough for margins.
inline float signedDistance(const kwVolume* v, const kwVec3f& p) {
  if (auto* b = dynamic_cast<const kwAABox*>(v)) {
    return std::max({b->_min.x - p.x, p.x - b->_max.x, b->_min.y - p.y, p.y - b->_max.y,
                     b->_min.z - p.z, p.z - b->_max.z});
  }
  if (auto* s = dynamic_cast<const kwSphere*>(v)) {
    return std::sqrt((p - s->_center).lengthSquared()) - s->_radius;
  }
  if (auto* q = dynamic_cast<const kwPlane*>(v)) return q->_norm.dot(p) - q->_offset;
  if (auto* x = dynamic_cast<const kwBox*>(v)) {
    float d = -INFINITY;
    for (const kwPlane* q : x->_planes) d = std::max(d, q->_norm.dot(p) - q->_offset);
    return d;
  }
  if (auto* h = dynamic_cast<const kwHull*>(v)) {
    float d = -INFINITY;
    for (const kwVec4f& q : h->_planes) d = std::max(d, -(q.x * p.x + q.y * p.y + q.z * p.z + q.w));
    return d;
  }
  return INFINITY;
}

struct VolumeDeleter {
  void operator()(kwVolume* v) const { v->release(); }
};
using VolumePtr = std::unique_ptr<kwVolume, VolumeDeleter>;

template <typename T>
std::unique_ptr<T, VolumeDeleter> makeVolume() {
  return std::unique_ptr<T, VolumeDeleter>(T::instantiateFromPool(nullptr));
}

// A rigid motion: a rotation about a random axis, then a translation.
inline kwMatrix44f randomMotion(Rng& rng, float reach) {
  kwMatrix44f r, t;
  r.makeRotation(rng.uniform(-kPi, kPi), rng.unitVec3());
  t.makeTranslation(rng.vec3(-reach, reach));
  r.multiply(r, t);
  return r;
}

// Random non-empty volumes around the origin, within about 3.5 of it.
inline VolumePtr randomVolume(int kind, Rng& rng) {
  switch (kind) {
    case kAABox: {
      auto b = makeVolume<kwAABox>();
      const kwVec3f c = rng.vec3(-2, 2), h = rng.vec3(0.1f, 1.5f);
      b->_min = c - h;
      b->_max = c + h;
      return VolumePtr(b.release());
    }
    case kPlane: {
      auto p = makeVolume<kwPlane>();
      p->set(rng.unitVec3(), rng.uniform(-2, 2));
      return VolumePtr(p.release());
    }
    case kSphere: {
      auto s = makeVolume<kwSphere>();
      s->_center = rng.vec3(-2, 2);
      s->_radius = rng.uniform(0.1f, 1.5f);
      return VolumePtr(s.release());
    }
    case kBox: {
      auto x = makeVolume<kwBox>();
      const kwVec3f h = rng.vec3(0.1f, 1.5f);
      kwAABox b(h * -1.0f, h);
      x->empty();
      x->extendBy(&b);
      x->transform(randomMotion(rng, 2.0f));
      return VolumePtr(x.release());
    }
    default: {
      auto hull = makeVolume<kwHull>();
      const kwVec3f c = rng.vec3(-2, 2);
      const int count = 4 + static_cast<int>(rng.uniform(0, 5));
      for (int k = 0; k < count; ++k) {
        // Inside where u . (p - c) <= r, i.e. -u . p + (u . c + r) >= 0.
        const kwVec3f u = rng.unitVec3();
        const float r = rng.uniform(0.2f, 1.5f);
        hull->_planes.append(kwVec4f(-u.x, -u.y, -u.z, u.dot(c) + r));
      }
      return VolumePtr(hull.release());
    }
  }
}

inline VolumePtr cloneVolume(const kwVolume* v) {
  if (auto* b = dynamic_cast<const kwAABox*>(v)) {
    auto c = makeVolume<kwAABox>();
    c->_min = b->_min;
    c->_max = b->_max;
    return VolumePtr(c.release());
  }
  if (auto* s = dynamic_cast<const kwSphere*>(v)) {
    auto c = makeVolume<kwSphere>();
    c->_center = s->_center;
    c->_radius = s->_radius;
    return VolumePtr(c.release());
  }
  if (auto* p = dynamic_cast<const kwPlane*>(v)) {
    auto c = makeVolume<kwPlane>();
    c->_norm = p->_norm;
    c->_offset = p->_offset;
    c->_octant = p->_octant;
    return VolumePtr(c.release());
  }
  if (auto* x = dynamic_cast<const kwBox*>(v)) {
    auto c = makeVolume<kwBox>();
    for (int k = 0; k < 6; ++k) {
      c->_planes[k]->_norm = x->_planes[k]->_norm;
      c->_planes[k]->_offset = x->_planes[k]->_offset;
      c->_planes[k]->_octant = x->_planes[k]->_octant;
    }
    return VolumePtr(c.release());
  }
  auto c = makeVolume<kwHull>();
  c->_planes.copyFrom(&dynamic_cast<const kwHull*>(v)->_planes);
  return VolumePtr(c.release());
}

inline void setRay(kwRay& r, const kwVec3f& pos, const kwVec3f& dir, float len) {
  r._pos = pos;
  r._dir = dir;
  r._len = len;
}

}  // namespace kwtest
