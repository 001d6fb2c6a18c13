#include <cmath>

#include "core/object/containers/element_pool.h"
#include "effects/vfx/vfx_counted_fields.h"
#include "effects/vfx/vfx_decal_matrix_attr.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_primitive_geometry.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "render/attrs/attr.h"
#include "render/scene/scene_nodes.h"

// The decal primitive: a box placed per instance whose twelve triangles
// cover the pixels the decal may touch, and the render attribute that hands
// the box's projection to the decal's shader.

namespace Vfx {

namespace {

using Counted::hold;
using Counted::takeOut;

const kwVfxDecalData* decalData(const kwVfxPrimitive* primitive) {
  const kwVfxPrimitiveData* data = primitive->_source;
  return data != nullptr && data->isOfType(kwVfxDecalData::getClassMetaSafe())
             ? static_cast<const kwVfxDecalData*>(data)
             : nullptr;
}

// The unit cube's corners in the order the strip below depends on (C6 and
// C7 swapped against counting x, y, z as bits).
const Math::kwVec4f kCorners[8] = {{0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, {0, 1, 1, 1},
                                   {1, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 1}};

// The strip over the six faces: the corner and the texture corner of each
// of its 14 vertices.
struct StripVertex {
  int corner;
  int uv;
};
constexpr StripVertex kStrip[14] = {{3, 0}, {2, 0}, {6, 2}, {7, 2}, {4, 3}, {2, 0}, {0, 1},
                                    {3, 0}, {1, 1}, {6, 2}, {5, 3}, {4, 3}, {1, 1}, {0, 1}};

// The box of the instance at this moment: the world transform of the
// spawn location (on its bolt's current matrix) as a look-at from the box
// centre along its -Z, with +X up, and an orthographic box of width 2 r a,
// height 2 r and depth 2 r, mapped to the unit cube.
void placeBox(kwVfxManager* manager, const kwVfxDecalData* data, kwVfxSpawnLocation* location,
              kwVfxDecalInstance* decal) {
  if (location == nullptr || location->_bolt == nullptr) return;
  Math::kwMatrix44f m = location->_bolt->_matrix;
  Math::kwVec3f scratch = m.getTranslationVector();
  location->getSpawnTransform(manager, decal->_rng, 0.0f, m, scratch);
  Math::kwVec3f eye;
  m.transformPoint(Math::kwVec3f(0.0f, 0.0f, 0.0f), eye);
  const Math::kwVec3f axes[2] = {Math::kwVec3f(0.0f, 0.0f, -1.0f), Math::kwVec3f(1.0f, 0.0f, 0.0f)};
  Math::kwVec3f turned[2];
  m.transformVectors(axes, turned, 2);
  const float r = kwVfxDrawRanged(data->_radius, decal->_rng);
  const float a = kwVfxDrawRanged(data->_aspectRatio, decal->_rng);
  Math::kwMatrix44f view;
  view.makeLookAtDirection(eye, turned[0], turned[1]);
  Math::kwMatrix44f box;
  box.makeOrthographicProjection(-r * a, r * a, -r, r, -r, r);
  decal->_decalMatrix.multiply(view, box);
  decal->_decalMatrix.postScale(Math::kwVec3f(0.5f, 0.5f, 0.5f));
  decal->_decalMatrix.postTranslation(Math::kwVec3f(0.5f, 0.5f, 0.5f));
}

}  // namespace

bool kwVfxDecal::sortsBefore(const kwVfxPrimitive* other) const {
  const kwVfxDecalData* mine = decalData(this);
  const kwVfxDecalData* theirs = other != nullptr ? decalData(other) : nullptr;
  if (mine != nullptr && theirs != nullptr && !kwVfxSameMaterial(mine->_material, theirs->_material)) {
    return kwVfxMaterialKey(mine->_material) > kwVfxMaterialKey(theirs->_material);
  }
  return this < other;
}

int kwVfxDecal::activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data) {
  if (kwVfxPrimitive::activate(manager, info, data) != 0) return 1;
  auto* decal = data != nullptr && data->isOfType(kwVfxDecalData::getClassMetaSafe()) ? static_cast<kwVfxDecalData*>(data)
                                                                                       : nullptr;
  if (decal == nullptr) return 0;
  // The box is placed by the spawn location: data without one cannot play
  // (the manager reports it once and releases the primitive).
  if (decal->_spawnLocation == nullptr) return 1;
  kwVfxSpawnLocation* location = manager->createSpawnLocation(decal->_spawnLocation);
  if (location == nullptr) return 1;
  hold(_spawnLocation, location);
  return 0;
}

void kwVfxDecal::deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info) {
  if (kwVfxSpawnLocation* location = takeOut(_spawnLocation)) {
    if (manager != nullptr) manager->releaseSpawnLocation(location);
  }
  kwVfxPrimitive::deactivate(manager, info);
}

void kwVfxDecal::setBolts(kwVfxBolt* bolt1, kwVfxBolt* bolt2) {
  const kwVfxDecalData* data = decalData(this);
  if (_spawnLocation == nullptr) return;
  _spawnLocation->_bolt = data != nullptr && (data->_decalFlags & 1u) != 0 ? bolt2 : bolt1;
}

Core::kwHandle kwVfxDecal::getMaterial() {
  const kwVfxDecalData* data = decalData(this);
  return data != nullptr ? data->_material : Core::kwHandle();
}

void kwVfxDecal::initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* instance, float fraction) {
  kwVfxPrimitive::initInstance(manager, t, instance, fraction);
  auto* decal = static_cast<kwVfxDecalInstance*>(instance);
  decal->_decalMatrix.makeIdentity();
  decal->_decalMatrixAttr = nullptr;
  if (const kwVfxDecalData* data = decalData(this)) placeBox(manager, data, _spawnLocation, decal);
  Core::kwObjectPool* pool = manager->_decalMatrixAttrPool;
  auto* attr = pool != nullptr ? static_cast<kwVfxDecalMatrixAttr*>(pool->allocate()) : nullptr;
  if (attr == nullptr) return;  // never drawn
  attr->_readOnlyCopy = true;
  decal->_decalMatrixAttr = attr;
}

void kwVfxDecal::deactivateInstance(kwVfxManager* manager, kwVfxPrimitiveInstance* instance) {
  auto* decal = static_cast<kwVfxDecalInstance*>(instance);
  kwVfxDecalMatrixAttr* attr = decal->_decalMatrixAttr;
  decal->_decalMatrixAttr = nullptr;
  Core::kwObjectPool* pool = manager != nullptr ? manager->_decalMatrixAttrPool : nullptr;
  if (attr == nullptr || pool == nullptr) return;
  if (pool->_resetMode) attr->reconstructFields();
  Core::kwPoolDetachHandle(attr);
  pool->deallocate(attr);
}

void kwVfxDecal::addLooseAttrs(Sg::kwGeometry* geometry, kwVfxPrimitiveInstance* instance, kwVfxManager* /*manager*/) {
  auto* decal = static_cast<kwVfxDecalInstance*>(instance);
  if (geometry == nullptr || geometry->_attributes == nullptr || decal == nullptr || decal->_decalMatrixAttr == nullptr) {
    return;
  }
  const int count = geometry->_attributes->getCount();
  geometry->_attributes->insert(count > 0 ? count - 1 : 0, decal->_decalMatrixAttr);
}

void kwVfxDecal::boundingSphere(const Math::kwVec4f corners[8], Math::kwVec3f& centre, float& radius) {
  // C0-C6, C1-C7, C2-C5 and C3-C4 are the box's space diagonals; the
  // longest one bounds all eight corners around the box's centre (the
  // first and the last corner alone span the depth-0 face only).
  const int diagonals[4][2] = {{0, 6}, {1, 7}, {2, 5}, {3, 4}};
  centre = Math::kwVec3f((corners[0].x + corners[6].x) * 0.5f, (corners[0].y + corners[6].y) * 0.5f,
                         (corners[0].z + corners[6].z) * 0.5f);
  float longest = 0.0f;
  for (const auto& d : diagonals) {
    const Math::kwVec3f a(corners[d[0]].x, corners[d[0]].y, corners[d[0]].z);
    const Math::kwVec3f b(corners[d[1]].x, corners[d[1]].y, corners[d[1]].z);
    const float l = kwVfxLength(kwVfxSub(b, a));
    if (l > longest || !std::isfinite(l)) longest = l;
  }
  radius = longest * 0.5f;
}

void kwVfxDecal::updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                                kwVfxPrimitiveInstance* instance) {
  kwVfxPrimitive::updateInstance(manager, helper, instance);
  const kwVfxDecalData* data = decalData(this);
  if (helper == nullptr || data == nullptr) return;
  auto* decal = static_cast<kwVfxDecalInstance*>(instance);
  Utils::kwRandomState& random = instance->_rng;
  const float t = kwVfxLifeFraction(instance);
  if ((data->_decalFlags & 2u) != 0) placeBox(manager, data, _spawnLocation, decal);
  kwVfxDecalMatrixAttr* attr = decal->_decalMatrixAttr;
  Math::kwVec2f main[4];
  if (attr != nullptr) {
    kwVfxTextureCorners(data->_animatedFrame, instance->_animatedFrame, random, main);
    attr->_uvScaleOffset = Math::kwVec4f(main[3].x - main[0].x, main[3].y - main[0].y, main[0].x, main[0].y);
  }
  if (!data->isVisible() || attr == nullptr) return;
  attr->_matrix.multiply(manager->_invViewMatrix, decal->_decalMatrix);
  Math::kwMatrix44f w;
  w.makeIdentity();
  w.invert(decal->_decalMatrix);  // a box that cannot be inverted is the unit cube
  const float tx = w.m[0][0];
  const float ty = w.m[0][1];
  const float tz = w.m[0][2];
  const float tl = std::sqrt(tx * tx + ty * ty + tz * tz + kVfxTiny);
  attr->_tangent = Math::kwVec4f(tx / tl, ty / tl, tz / tl, w.m[0][3]);
  Math::kwVec4f corners[8];
  w.transformPointsIgnoringW(kCorners, corners, 8);
  for (const Math::kwVec4f& c : corners) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return;
  }
  Math::kwVec3f centre;
  float radius = 0.0f;
  boundingSphere(corners, centre, radius);
  if (!manager->isVisible(centre, radius)) return;
  const uint32_t colour =
      kwVfxPackColour(kwVfxEvaluateColor(data->_red, data->_green, data->_blue, data->_alpha, t, random));
  Math::kwVec2f mask[4];
  kwVfxTextureCorners(data->_animatedFrame, instance->_animatedFrame, random, main);
  kwVfxTextureCorners(data->_animatedFrameMask, instance->_animatedFrameMask, random, mask);
  for (const StripVertex& v : kStrip) {
    const Math::kwVec4f& c = corners[v.corner];
    helper->addVertex(kwVfxVertex(Math::kwVec3f(c.x, c.y, c.z), c.w, main[v.uv], mask[v.uv], colour));
  }
}

}  // namespace Vfx
