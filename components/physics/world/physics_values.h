#pragma once

#include <cmath>

#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include "math/vec3.h"

// Small value checks and makers the physics components share.

// Whether a value (every component of a vector) is a finite number.
inline bool physicsFinite(float v) { return std::isfinite(v); }
inline bool physicsFinite(const Math::kwVec3f& v) { return physicsFinite(v.x) && physicsFinite(v.y) && physicsFinite(v.z); }

// The unrotated transform that stands at origin.
inline btTransform physicsPlacedAt(const btVector3& origin) {
  btTransform t;
  t.setIdentity();
  t.setOrigin(origin);
  return t;
}
