#include <cmath>
#include <cstdint>
#include <cstring>

#include "effects/vfx/vfx_animated_frame.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_placed_steps.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "math/colour_format.h"
#include "render/scene/procedural_classes.h"

// Sprites: a quad (or a convex outline cut from the texture) per instance,
// written as one piece of a triangle strip; at most eight corners on the
// stack, handed to the helper as one piece.

namespace Vfx {

using namespace Placed;

namespace {

constexpr int kMostVertices = 8;

typedef float Float4 __attribute__((vector_size(16)));

const kwVfxSpriteData* checkedSpriteData(const kwVfxPrimitiveData* data) {
  return data != nullptr && data->isOfType(kwVfxSpriteData::getClassMetaSafe())
             ? static_cast<const kwVfxSpriteData*>(data)
             : nullptr;
}

const kwVfxSpriteData* spriteData(const kwVfxPrimitive* primitive) {
  return primitive != nullptr ? checkedSpriteData(primitive->_source) : nullptr;
}

// A sprite's own data: the check activate made, while that data is held.
const kwVfxSpriteData* spriteData(const kwVfxSprite* sprite) {
  const kwVfxSpriteData* checked = sprite->_sprite;
  return checked != nullptr && checked == sprite->_source ? checked : checkedSpriteData(sprite->_source);
}

// The instance matrix. A billboard without an axis stays unturned: the
// identity rows, scaled by a bolt that keeps its scale, at the instance's
// position, which is what computeInstanceMatrix gives it (and the world
// position it records), written here; every other case through it.
void instanceMatrix(const kwVfxSprite* sprite, const kwVfxSpriteData* data, Math::kwMatrix44f& m,
                    kwVfxManager* manager, float t, kwVfxSpriteInstance* instance) {
  const kwVfxBolt* bolt = sprite->spawnBolt();
  if (!data->isBillboard() || data->isOrientationRandom() || !isZero(data->_orientationInfo) ||
      (data->isLockedToBolt() && bolt != nullptr)) {
    sprite->computeInstanceMatrix(m, manager, t, instance);
    return;
  }
  const Math::kwVec3f p = instance->_position;
  const float rows[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                            {p.x, p.y, p.z, 1.0f}};
  std::memcpy(m.m, rows, sizeof rows);
  instance->_worldPosition = p;
  if (bolt != nullptr && bolt->_keepScale) {
    for (int row = 0; row < 3; ++row) {
      for (int c = 0; c < 3; ++c) m.m[row][c] *= bolt->_scale;
    }
  }
}

// A colour packed as the vertices hold it (RGBA).
uint32_t packed(const Math::kwVec4f& c) { return Math::kwPackColourRgba(c.x, c.y, c.z, c.w); }

// The frame's texture coordinates of the four corners; without frames the
// whole texture, written here.
void frameCorners(const kwVfxAnimatedFrame* frames, const kwVfxAnimatedFrameInstance& state,
                  Utils::kwRandomState& random, float out[4][2]) {
  if (frames != nullptr) {
    computeFrameCorners(frames, state, random, out);
    return;
  }
  static constexpr float kWhole[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
  std::memcpy(out, kWhole, sizeof kWhole);
}

}  // namespace

int kwVfxSprite::activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data) {
  const int result = kwVfxPlacedPrimitive::activate(manager, info, data);
  _sprite = checkedSpriteData(_source);
  return result;
}

void kwVfxSprite::deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info) {
  _sprite = nullptr;
  kwVfxPlacedPrimitive::deactivate(manager, info);
}

bool kwVfxSprite::sortsBefore(const kwVfxPrimitive* other) const {
  return dataSortsBefore(this, spriteData(this), other, spriteData(other));
}

Core::kwHandle kwVfxSprite::getMaterial() {
  const kwVfxSpriteData* data = spriteData(this);
  return data != nullptr ? data->_material : Core::kwHandle();
}

bool kwVfxSprite::useSamePgh(const kwVfxPrimitive* previous) const {
  return dataSharesGeometry(spriteData(this), spriteData(previous));
}

void kwVfxSprite::initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction) {
  kwVfxPlacedPrimitive::initInstance(manager, t, instance, fraction);
  const kwVfxSpriteData* data = spriteData(this);
  if (data == nullptr) return;
  const float hw = 0.5f * curveBound(data->_width);
  const float size2 = curveBound(data->_size2);
  const float hh = data->useAspectRatioForHeight() ? size2 * hw : 0.5f * size2;
  static_cast<kwVfxSpriteInstance*>(instance)->_radius = std::sqrt(hw * hw + hh * hh);
}

void kwVfxSprite::updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                                 kwVfxPrimitiveInstance* record) {
  kwVfxPlacedPrimitive::updateInstance(manager, helper, record);
  const kwVfxSpriteData* data = spriteData(this);
  const kwVfxBolt* bolt = spawnBolt();
  if (helper == nullptr || data == nullptr || (bolt != nullptr && bolt->_isCulled)) return;
  auto* instance = static_cast<kwVfxSpriteInstance*>(record);
  Utils::kwRandomState& random = instance->_rng;
  const float t = lifeFraction(instance);
  Math::kwVec3f p = instance->_position;
  if (data->isLockedToBolt() && bolt != nullptr) bolt->_matrix.transformPoint(p, p);
  if (!manager->isVisible(p, instance->_radius)) return;
  const float alpha = curveAt(data->_alpha, t, random);
  if (!data->isVisible() || std::fabs(alpha) <= kZero) return;
  const float hw = 0.5f * curveAt(data->_width, t, random);
  const float size2 = curveAt(data->_size2, t, random);
  const float hh = data->useAspectRatioForHeight() ? size2 * hw : 0.5f * size2;
  const float px = curveAt(data->_pivotX, t, random);
  const float py = curveAt(data->_pivotY, t, random);
  Math::kwMatrix44f m;
  instanceMatrix(this, data, m, manager, t, instance);

  // Only what differs from corner to corner is kept per corner.
  Sg::kwProcStripCorner corners[kMostVertices];
  int n = 0;
  const uint32_t hullSize = data->_hullSize < kMostVertices ? data->_hullSize : kMostVertices;
  if (hullSize == 0 || data->_animatedFrame != nullptr) {
    // Sprite space (x, y, 0) to world: x row 0 + y row 1 + row 3, each
    // corner's three components at once (each lane the scalar sum in the
    // same order).
    const float xs[4] = {hw * (-1.0f - px), hw * (-1.0f - px), hw * (1.0f - px), hw * (1.0f - px)};
    const float ys[4] = {hh * (1.0f - py), hh * (-1.0f - py), hh * (1.0f - py), hh * (-1.0f - py)};
    Float4 row0, row1, row3;
    std::memcpy(&row0, m.m[0], sizeof row0);
    std::memcpy(&row1, m.m[1], sizeof row1);
    std::memcpy(&row3, m.m[3], sizeof row3);
    Float4 world[4];
    Float4 spread = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
      world[i] = xs[i] * row0 + ys[i] * row1 + row3;
      spread += world[i] - world[i];  // 0 in a lane only while it is finite
    }
    float uv0[4][2];
    float uv1[4][2];
    frameCorners(data->_animatedFrame, instance->_animatedFrame, random, uv0);
    frameCorners(data->_animatedFrameMask, instance->_animatedFrameMask, random, uv1);
    // Sizes or pivots that are not numbers draw nothing.
    if (!(spread[0] == 0.0f && spread[1] == 0.0f && spread[2] == 0.0f)) return;
    for (int i = 0; i < 4; ++i) {
      std::memcpy(corners[i]._position, &world[i], sizeof corners[i]._position);
      std::memcpy(corners[i]._uv0, uv0[i], sizeof corners[i]._uv0);
      std::memcpy(corners[i]._uv1, uv1[i], sizeof corners[i]._uv1);
    }
    n = 4;
  } else {
    // The mask coordinates of an outline are its texture coordinates.
    for (uint32_t i = 0; i < hullSize; ++i) {
      const float u = data->_convexHull[i].x;
      const float v = data->_convexHull[i].y;
      const float x = hw * ((u - 0.5f) * 2.0f - px);
      const float y = hh * ((v - 0.5f) * 2.0f - py);
      for (int c = 0; c < 3; ++c) corners[n]._position[c] = x * m.m[0][c] + y * m.m[1][c] + m.m[3][c];
      corners[n]._uv0[0] = corners[n]._uv1[0] = u;
      corners[n]._uv0[1] = corners[n]._uv1[1] = v;
      ++n;
    }
    // Sizes, pivots or outline points that are not numbers draw nothing.
    for (int i = 0; i < n; ++i) {
      const float* q = corners[i]._position;
      if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2])) return;
    }
  }
  if (data->applyColorAsVerticalGradient()) {
    const float height = data->_primitiveHeight;
    const float bottom = instance->_spawnCenter.z - 0.5f * height;
    for (int i = 0; i < n; ++i) {
      float g = height != 0.0f ? (corners[i]._position[2] - bottom) / height : 0.0f;
      g = g > 0.0f ? (g < 1.0f ? g : 1.0f) : 0.0f;  // NaN reads 0
      corners[i]._color = packed(kwVfxEvaluateColorRgb(data->_red, data->_green, data->_blue, g, random, alpha));
    }
  } else {
    const uint32_t colour = packed(kwVfxEvaluateColorRgb(data->_red, data->_green, data->_blue, t, random, alpha));
    for (int i = 0; i < n; ++i) corners[i]._color = colour;
  }
  helper->addStripPiece(corners, n);
  helper->endPrimitive();
}

}  // namespace Vfx
