#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/object/handles/handle.h"
#include "core/utils/random_state.h"
#include "effects/vfx/vfx_animated_frame.h"
#include "effects/vfx/vfx_curve.h"
#include "effects/vfx/vfx_draws.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "effects/vfx/vfx_ranged_values.h"
#include "math/colour_format.h"
#include "math/matrix44.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "render/scene/procedural_classes.h"

// What the primitives that write geometry share: the near-zero test, the
// protected length, the instance's life fraction and curve evaluation, the
// packed colour, the texture corners and the vertex record the helper is
// given. Inline: the update batches call them for every instance.

namespace Vfx {

// A point carried through a matrix.
inline Math::kwVec3f kwVfxPointThrough(const Math::kwMatrix44f& m, const Math::kwVec3f& p) {
  Math::kwVec3f out;
  m.transformPoint(p, out);
  return out;
}

class kwVfxManager;

inline constexpr float kVfxNearZero = 5e-7f;
inline constexpr float kVfxTiny = 1.17549435e-38f;  // FLT_MIN, under every root
inline constexpr float kVfxRadians = 0.0174532924f;

// Nearly zero: a magnitude of at most 5e-7. A value that is not finite
// counts too (damaged data draws nothing rather than a vertex at infinity).
inline bool kwVfxNearlyZero(float v) { return !(std::fabs(v) > kVfxNearZero) || !std::isfinite(v); }

inline bool kwVfxFinite(const Math::kwVec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline Math::kwVec3f kwVfxAdd(const Math::kwVec3f& a, const Math::kwVec3f& b) {
  return Math::kwVec3f(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Math::kwVec3f kwVfxSub(const Math::kwVec3f& a, const Math::kwVec3f& b) {
  return Math::kwVec3f(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Math::kwVec3f kwVfxScale(const Math::kwVec3f& a, float s) { return Math::kwVec3f(a.x * s, a.y * s, a.z * s); }
inline Math::kwVec3f kwVfxCrossed(const Math::kwVec3f& a, const Math::kwVec3f& b) {
  return Math::kwVec3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// The square root of the squared length plus FLT_MIN: a zero vector has a
// tiny positive length and normalises to zero.
inline float kwVfxLength(const Math::kwVec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + kVfxTiny); }
inline Math::kwVec3f kwVfxNormalised(const Math::kwVec3f& v) { return kwVfxScale(v, 1.0f / kwVfxLength(v)); }

// A unit vector across the unit vector v: w = (v.z, -v.x, v.y) less its
// part along v, normalised.
inline Math::kwVec3f kwVfxOrthogonal(const Math::kwVec3f& v) {
  const Math::kwVec3f w(v.z, -v.x, v.y);
  return kwVfxNormalised(kwVfxSub(w, kwVfxScale(v, v.dot(w))));
}

// The instance's life fraction: life over (life span + 5e-7), at most 1.
inline float kwVfxLifeFraction(const kwVfxPrimitiveInstance* instance) {
  const float t = instance->_life / (instance->_lifeSpan + kVfxNearZero);
  return t < 1.0f ? t : 1.0f;
}

// A curve for an instance: one bit draw, then the curve at t, negated when
// bit 12 of the new seed says so (and the curve honours it).
inline float kwVfxEvaluate(const kwVfxRangedCurve& curve, float t, Utils::kwRandomState& random) {
  const bool negate = kwVfxBit12(kwVfxBitDraw(random));
  return curve.evaluate(t, random, negate);
}

// A ranged float for an instance: low + one full draw x range.
inline float kwVfxDrawRanged(const kwRangedFloat& value, Utils::kwRandomState& random) {
  return value._low + kwVfxFullDraw(random) * value._range;
}
// A ranged vector, component by component (three full draws).
inline Math::kwVec3f kwVfxDrawRanged(const kwRangedVector& value, Utils::kwRandomState& random) {
  const float x = value._low.x + kwVfxFullDraw(random) * value._range.x;
  const float y = value._low.y + kwVfxFullDraw(random) * value._range.y;
  const float z = value._low.z + kwVfxFullDraw(random) * value._range.z;
  return Math::kwVec3f(x, y, z);
}

// RGBA bytes, red lowest: each component clamped to [0, 1] (NaN to 0).
inline uint32_t kwVfxPackColour(const Math::kwVec4f& colour) {
  return colour.packColor(Math::KW_MATH_COLORSPACE_FORMAT_RGBA);
}

// The four texture corners of an instance for one texture set: those of the
// animated frame's current frame, or the defaults (0, 1), (0, 0), (1, 1),
// (1, 0) without one.
inline void kwVfxTextureCorners(const kwVfxAnimatedFrame* frames, const kwVfxAnimatedFrameInstance& state,
                                Utils::kwRandomState& random, Math::kwVec2f corners[4]) {
  if (frames != nullptr) {
    computeFrameUVs(*frames, state, corners, random);
    return;
  }
  corners[0] = Math::kwVec2f(0.0f, 1.0f);
  corners[1] = Math::kwVec2f(0.0f, 0.0f);
  corners[2] = Math::kwVec2f(1.0f, 1.0f);
  corners[3] = Math::kwVec2f(1.0f, 0.0f);
}

// A vertex record with the helper's fixed normal, tangent and binormal.
inline Sg::kwProcGeometryVertex kwVfxVertex(const Math::kwVec3f& position, float w, const Math::kwVec2f& uv0,
                                            const Math::kwVec2f& uv1, uint32_t colour) {
  Sg::kwProcGeometryVertex v;
  v._position[0] = position.x;
  v._position[1] = position.y;
  v._position[2] = position.z;
  v._position[3] = w;
  v._normal[0] = 1.0f;
  v._tangent[1] = 1.0f;
  v._binormal[2] = 1.0f;
  v._color = colour;
  v._uv0[0] = uv0.x;
  v._uv0[1] = uv0.y;
  v._uv1[0] = uv1.x;
  v._uv1[1] = uv1.y;
  return v;
}

// A ranged quadratic for an instance (the cylinder's arcs): one full draw u,
// (a + u aRange) t^2 + (b + u bRange) t + (c + u cRange), then _min when the
// value is below it (even when _min is above _max), else at most _max.
float kwVfxEvaluateQuadratic(const kwRangedQuadratic& q, float t, Utils::kwRandomState& random);

// Two material handles name one material: the same record after
// redirects, or both empty.
bool kwVfxSameMaterial(const Core::kwHandle& a, const Core::kwHandle& b);
// The 64-bit key a material sorts by (name hash low, namespace hash high).
unsigned long long kwVfxMaterialKey(const Core::kwHandle& handle);

// The local frame of the segment from s along the unit direction d: rows
// X, d, Z and the origin s. A billboard's X is d x the view direction (or,
// with d along the view, a vector across the view direction) and Z = X x d,
// so that the frame's X-Y plane holds the segment and faces the viewer;
// otherwise the shortest turn of +Y onto d.
Math::kwMatrix44f kwVfxSegmentFrame(const kwVfxManager* manager, const Math::kwVec3f& s, const Math::kwVec3f& d,
                                    bool billboard);
// (x, y, z) of the frame as a world point: x X + y Y + z Z + origin.
Math::kwVec3f kwVfxFramePoint(const Math::kwMatrix44f& frame, float x, float y, float z);

}  // namespace Vfx
