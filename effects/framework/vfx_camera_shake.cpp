/*
 * Turns each new instance of a shake primitive into one message to the entity of the active
 * camera. The registered functions tie data, primitive and instance pool together, and
 * initInstance() then does all the work at spawn time. It draws the shake's values from the
 * manager's generator and keeps no state of its own.
 */
#include "effects/framework/vfx_camera_shake.h"

#include <array>

#include "effects/vfx/vfx_draws.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_type_registry.h"
#include "framework/entity/entity.h"
#include "framework/memory/memory_system.h"

namespace {

struct CameraShakeFunctions {
  static std::array<Vfx::kwVfxFunctionEntry, 2> entries() {
    return {Vfx::kwVfxEntry("registerVfxType", &Vfx::kwVfxRegisterPrimitive<VfxCameraShakeData, VfxCameraShake,
                                                                            VfxCameraShakeInstancePool>),
            Vfx::kwVfxEntry("getDataType", &Vfx::kwVfxClassOf<VfxCameraShakeData>)};
  }
};

float drawn(const Vfx::kwRangedFloat& value, Utils::kwRandomState& random) {
  return value._low + Vfx::kwVfxFullDraw(random) * value._range;
}

}  // namespace

KW_REGISTER_CLASS(VfxCameraShakeData, KW_FIELDS_VfxCameraShakeData)
KW_REGISTER_CLASS(VfxCameraShakeInstancePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(VfxCameraShake, KW_NO_FIELDS, ::Core::kwClassStep{&Vfx::kwVfxFunctions<CameraShakeFunctions>})

void VfxCameraShake::initInstance(Vfx::kwVfxManager* manager, float t, Vfx::kwVfxPrimitiveInstance* instance,
                                  float fraction) {
  // The base call comes first because the instance's life span is read below as the shake's
  // duration.
  Vfx::kwVfxPrimitive::initInstance(manager, t, instance, fraction);
  if (_source == nullptr || !_source->isOfType(VfxCameraShakeData::getClassMetaSafe())) return;
  const auto* data = static_cast<const VfxCameraShakeData*>(_source);
  CameraSystem* cameras = CameraSystem::getLastRecentlyUsedCameraSystem();
  Core::kwObject* object = cameras != nullptr ? cameras->_activeCameraEntity.getObject() : nullptr;
  Entity* target =
      object != nullptr && object->isOfType(Entity::getClassMetaSafe()) ? static_cast<Entity*>(object) : nullptr;
  // Leaving before the first draw means a hidden shake, or one without a camera entity, takes
  // nothing from the shared generator.
  if (target == nullptr || !data->isVisible()) return;
  auto* message = CameraShakeMessage::instantiateFromPool(Core::kwGetMemoryPool(kPoolIdPyrewellTemporary));
  if (message == nullptr) return;
  Utils::kwRandomState& random = manager->_rng;
  message->_shakeType = data->_shakeType;
  message->_shakeDuration = instance->_lifeSpan;
  // Amount, speed, x, y and z each take one draw in this order; reordering them changes which
  // values a given generator state yields.
  message->_shakeAmount = drawn(data->_shakeAmount, random);
  message->_shakeSpeed = drawn(data->_shakeSpeed, random);
  const Vfx::kwRangedVector& d = data->_shakeDirection;
  message->_shakeDirection.x = d._low.x + Vfx::kwVfxFullDraw(random) * d._range.x;
  message->_shakeDirection.y = d._low.y + Vfx::kwVfxFullDraw(random) * d._range.y;
  message->_shakeDirection.z = d._low.z + Vfx::kwVfxFullDraw(random) * d._range.z;
  target->handleMessage(message);
  // Drops the reference taken when the message was made, once the entity has handled it.
  Core::kwObjectRelease(message);
}
