#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/object/handles/handle.h"
#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_draws.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "math/quaternion.h"
#include "math/vec3.h"

// The small steps the placed family's kinds share: vectors as the effect
// code treats them (a magnitude of at most 5e-7 is zero, normalising
// divides by sqrt(length^2 + FLT_MIN)), a curve "at t" (after a bit draw on
// the generator whose bit 12 asks for the negated value), a curve's bound,
// the turns between camera and world, and the order of the kinds that
// share geometry batches by material.

namespace Vfx::Placed {

constexpr float kZero = 5e-7f;
constexpr float kTiny = 1.17549435e-38f;
constexpr float kRadians = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;

inline bool isZero(float v) { return std::fabs(v) <= kZero; }
inline bool isZero(const Math::kwVec3f& v) { return isZero(v.x) && isZero(v.y) && isZero(v.z); }
inline float length(const Math::kwVec3f& v) { return std::sqrt(v.lengthSquared() + kTiny); }
inline Math::kwVec3f normalised(const Math::kwVec3f& v) { return v * (1.0f / length(v)); }
inline bool isFinite(const Math::kwVec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline Math::kwQuaternionf normalised(const Math::kwQuaternionf& q) {
  const float k = 1.0f / std::sqrt(q.dot(q) + kTiny);
  return Math::kwQuaternionf(q.x * k, q.y * k, q.z * k, q.w * k);
}

// The turn of v by q. The identity (0, 0, 0, 1) gives v back bit for bit
// when every component is finite and none is -0 (the products with the
// zero parts add only zeros that cannot change such a value), so v is
// returned without the products then.
inline Math::kwVec3f rotated(const Math::kwQuaternionf& q, const Math::kwVec3f& v) {
  const uint32_t identity[4] = {0u, 0u, 0u, 0x3F800000u};
  if (std::memcmp(&q, identity, sizeof identity) == 0) {
    // Finite and not -0, from the bits, the three components without
    // branches.
    auto plain = [](float f) {
      const uint32_t bits = std::bit_cast<uint32_t>(f);
      return static_cast<unsigned>((bits & 0x7F800000u) != 0x7F800000u) & static_cast<unsigned>(bits != 0x80000000u);
    };
    if ((plain(v.x) & plain(v.y) & plain(v.z)) != 0) return v;
  }
  Math::kwVec3f out;
  q.transformVector(v, out);
  return out;
}

// The instance's normalised life, at most 1.
inline float lifeFraction(const kwVfxPrimitiveInstance* instance) {
  const float t = instance->_life / (instance->_lifeSpan + kZero);
  return t < 1.0f ? t : 1.0f;
}

// The curve at t with the generator, after a bit draw whose bit 12 is the
// negate request.
inline float curveAt(const kwVfxRangedCurve& curve, float t, Utils::kwRandomState& random) {
  const uint32_t seed = kwVfxBitDraw(random);
  return curve.evaluate(t, random, kwVfxBit12(seed));
}

// A bound of the curve's values: the largest of its keys' values and of
// the control values of its cubic segments, plus half the noise amplitude
// for additive noise (variances left out). 0 for a curve without keys.
inline float curveBound(const kwVfxRangedCurve& curve) {
  const int n = curve.usedKeyCount();
  float bound = n > 0 ? curve._keys[0]._y : 0.0f;
  for (int i = 0; i < n; ++i) {
    const kwVfxCurveKeyframe& key = curve._keys[static_cast<size_t>(i)];
    bound = std::fmax(bound, key._y);
    if (!key._isLinear) bound = std::fmax(bound, std::fmax(key._data1, key._data2));
  }
  if (curve._noiseAdditive == 1) bound += 0.5f * curve._noiseAmplitude;
  return bound;
}

// The camera's turn, camera to world: the manager's _inverseViewQuaternion
// (the identity for a manager that has no camera yet).
inline Math::kwQuaternionf cameraTurn(const kwVfxManager* manager) {
  const Math::kwQuaternionf& q = manager->_inverseViewQuaternion;
  return q.dot(q) > kTiny ? q : Math::kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

inline Math::kwVec3f cameraToWorld(const kwVfxManager* manager, const Math::kwVec3f& v) {
  return rotated(cameraTurn(manager), v);
}

// World to camera: the inverse turn.
inline Math::kwVec3f worldToCamera(const kwVfxManager* manager, const Math::kwVec3f& v) {
  Math::kwQuaternionf inverse;
  inverse.invert(cameraTurn(manager));
  return rotated(inverse, v);
}

// A unit vector from two full draws (uniform on the sphere).
inline Math::kwVec3f randomUnit(Utils::kwRandomState& random) {
  const float z = 2.0f * kwVfxFullDraw(random) - 1.0f;
  const float phi = kTwoPi * kwVfxFullDraw(random);
  const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  return Math::kwVec3f(r * std::cos(phi), r * std::sin(phi), z);
}

// Whether two material handles name the same material (redirects
// resolved). Main thread only: reading may collapse a handle in place.
inline bool sameMaterial(const Core::kwHandle& a, const Core::kwHandle& b) {
  Core::kwHandle x(a);
  Core::kwHandle y(b);
  return x.getInternalData() == y.getInternalData();
}

// The order of two primitives of kinds that share batches by material:
// different materials by their handle keys (the higher key first), one
// material with the primitive that wants geometry of its own first,
// otherwise by address.
inline bool materialSortsBefore(const void* self, const Core::kwHandle& mine, bool mineUnique, const void* other,
                                const Core::kwHandle& theirs, bool theirsUnique) {
  if (!sameMaterial(mine, theirs)) {
    Core::kwHandle x(mine);
    Core::kwHandle y(theirs);
    return y.getKey() < x.getKey();
  }
  if (mineUnique != theirsUnique) return mineUnique;
  return self < other;
}

// The same for two kinds' data that carry `_material` and
// `useUniqueGeometry` (either missing: by address).
template <class Data>
bool dataSortsBefore(const void* self, const Data* mine, const void* other, const Data* theirs) {
  if (mine == nullptr || theirs == nullptr) return self < other;
  return materialSortsBefore(self, mine->_material, mine->useUniqueGeometry(), other, theirs->_material,
                             theirs->useUniqueGeometry());
}

// Whether a primitive's instances may share the previous one's geometry:
// one material and neither wanting geometry of its own.
template <class Data>
bool dataSharesGeometry(const Data* mine, const Data* theirs) {
  return mine != nullptr && theirs != nullptr && !mine->useUniqueGeometry() && !theirs->useUniqueGeometry() &&
         sameMaterial(mine->_material, theirs->_material);
}

}  // namespace Vfx::Placed
