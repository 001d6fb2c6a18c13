/*
 * Places a bolt from an entity's world placement at every update and falls back to the last matrix
 * when the entity no longer resolves. The bolt class is registered as its own data type, so no
 * separate settings object is involved.
 */
#include "effects/framework/vfx_entity_bolt.h"

#include <array>

#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_type_registry.h"
#include "framework/entity/entity.h"

namespace {

struct EntityBoltFunctions {
  static std::array<Vfx::kwVfxFunctionEntry, 2> entries() {
    return {Vfx::kwVfxEntry("registerVfxType", &Vfx::kwVfxRegisterRuntimeObject<VfxEntityBolt, VfxEntityBolt>),
            Vfx::kwVfxEntry("getDataType", &Vfx::kwVfxClassOf<VfxEntityBolt>)};
  }
};

}  // namespace

KW_REGISTER_CLASS(VfxEntityBolt, KW_FIELDS_VfxEntityBolt,
                  ::Core::kwClassStep{&Vfx::kwVfxFunctions<EntityBoltFunctions>})

void VfxEntityBolt::update(Vfx::kwVfxManager* manager) {
  float delta = manager != nullptr && manager->_timeInfo != nullptr ? manager->_timeInfo->_delta : 0.0f;
  Core::kwObject* object = _entity.getObject();
  if (object == nullptr || !object->isOfType(Entity::getClassMetaSafe())) {
    _isValid = false;
    // The copy keeps the argument apart from the member that the call sets.
    const Math::kwMatrix44f last = _matrix;
    setMatrixAndVelocity(last, &delta);
    return;
  }
  auto* entity = static_cast<Entity*>(object);
  float scale = 1.0f;
  if (_useEntityScale) {
    const Math::kwVec3f s = entity->getScale(TES_WORLD);
    // One uniform factor replaces the three axes: a scale of (1, 2, 3) gives 2.
    scale = (s.x + s.y + s.z) / 3.0f;
  }
  Math::kwMatrix44f placement;
  placement.makeQuaternion(entity->getOrientation(TES_WORLD));
  // Only the rotation rows are scaled; the position is written afterwards and stays unscaled.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) placement.m[r][c] *= scale;
  }
  const Math::kwVec3f at = entity->getPosition(TES_WORLD);
  placement.m[3][0] = at.x;
  placement.m[3][1] = at.y;
  placement.m[3][2] = at.z;
  placement.m[3][3] = 1.0f;
  Math::kwMatrix44f world;
  // The offset is the left factor, so the entity's rotation and scale act on it too: an offset of
  // (1, 0, 0) at scale 2 lands two units along the entity's x axis.
  world.multiply(_transform, placement);
  setMatrixAndVelocity(world, &delta);
}

void VfxEntityBolt::deactivate(Vfx::kwVfxManager* manager) {
  // Let go before the base call, so that a bolt back in its pool no longer refers to the entity.
  _entity.release();
  Vfx::kwVfxBolt::deactivate(manager);
}
