#pragma once

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_value_kinds.h"
#include "framework/meta_fields/framework_meta_fields.h"
#include "framework/registration/framework_enums.h"
#include "framework/systems_level/camera_system.h"

#define KW_FIELDS_VfxCameraShakeData(F)                                                                         \
  F(_shakeType, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getCameraShakeTypeMetaEnum},                          \
    ::Core::kwDefault<int>(CameraShake_Normal))                                                                 \
  F(_shakeAmount, ::Vfx::kwRangedFloatMetaField, ::Core::kwDefault(::Vfx::kwRangedFloat{1.0f, 0.0f}))            \
  F(_shakeSpeed, ::Vfx::kwRangedFloatMetaField, ::Core::kwDefault(::Vfx::kwRangedFloat{1.0f, 0.0f}))             \
  F(_shakeDirection, ::Vfx::kwRangedVectorMetaField,                                                            \
    ::Core::kwDefault(::Vfx::kwRangedVector{::Math::kwVec3f(1.0f, 0.0f, 0.0f), ::Math::kwVec3f(0.0f, 0.0f, 0.0f)}))

// The settings of a camera shake: its kind, and the strength, speed and
// direction each instance draws from.
class VfxCameraShakeData : public Vfx::kwVfxPrimitiveData {
  KW_CLASS(VfxCameraShakeData, Vfx::kwVfxPrimitiveData, KW_FIELDS_VfxCameraShakeData)
 public:
  explicit VfxCameraShakeData(Core::kwMemoryPool* pool = nullptr) : Vfx::kwVfxPrimitiveData(pool) {}

  int _shakeType = CameraShake_Normal;
  Vfx::kwRangedFloat _shakeAmount{1.0f, 0.0f};
  Vfx::kwRangedFloat _shakeSpeed{1.0f, 0.0f};
  Vfx::kwRangedVector _shakeDirection{Math::kwVec3f(1.0f, 0.0f, 0.0f), Math::kwVec3f(0.0f, 0.0f, 0.0f)};
};

// The instance records' pool: head records only, each with its generator
// at seed 1 when made or reset.
class VfxCameraShakeInstancePool : public Vfx::kwTVfxInstancePool<VfxCameraShakeInstance> {
  KW_CLASS_VIA(VfxCameraShakeInstancePool, Vfx::kwVfxPrimitiveInstancePool,
               Vfx::kwTVfxInstancePool<VfxCameraShakeInstance>, KW_NO_FIELDS)
 public:
  explicit VfxCameraShakeInstancePool(Core::kwMemoryPool* pool = nullptr)
      : Vfx::kwTVfxInstancePool<VfxCameraShakeInstance>(pool) {}
};

// A primitive that shakes the active camera: each new instance sends the
// active camera entity a shake lasting the instance's life span.
class VfxCameraShake : public Vfx::kwVfxPrimitive {
  KW_CLASS(VfxCameraShake, Vfx::kwVfxPrimitive, KW_NO_FIELDS)
 public:
  explicit VfxCameraShake(Core::kwMemoryPool* pool = nullptr) : Vfx::kwVfxPrimitive(pool) {}
  void initInstance(Vfx::kwVfxManager* manager, float t, Vfx::kwVfxPrimitiveInstance* instance,
                    float fraction) override;
};
