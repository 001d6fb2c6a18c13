#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "effects/vfx/vfx_runtime_objects.h"

class VfxSystem;

#define KW_FIELDS_VfxAuditioner(F)                                                                       \
  F(_spawnedEffects, Core::kwObjectRefMetaField, Core::kwRefersTo<Vfx::kwVfxSpawnedEffectHandleList>(), \
    Core::kwConstruct(), Core::kwReconstruct(), Core::kwDestruct())

// The effect auditioner, made at the end of the engine bring-up: its named
// meta functions (spawnEffect, destroySpawnedEffect, destroyAllSpawnedEffects,
// selectEffect, setVisualizeDebugSetting, setDebugBoltOffset, all taking
// texts) spawn effects for inspection at the players of the first enabled
// level with one (else at the origin of the last enabled level), remove
// them, and set the debug display of every level's world effects. Its
// shut-down does nothing.
class VfxAuditioner : public Core::kwTSingleton<VfxAuditioner> {
  KW_CLASS_VIA(VfxAuditioner, Core::kwSingleton, Core::kwTSingleton<VfxAuditioner>, KW_FIELDS_VfxAuditioner)
 public:
  explicit VfxAuditioner(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void shutdown() {}

  // The named effect ("ns.name", or a name without namespace) on the
  // spawn layers of the text (" %d "), its handle appended (also an empty
  // one) when a level was found.
  void spawnEffect(const char* effectName, const char* layers);
  // The newest soft-killed and dropped (nothing on an empty list).
  void destroySpawnedEffect();
  // Every one hard-killed, newest first; the list is left empty.
  void destroyAllSpawnedEffects();
  void selectEffect(const char* effectName, const char* primitiveName);
  void setVisualizeDebugSetting(const char* text);
  void setDebugBoltOffset(const char* text);

  Vfx::kwVfxSpawnedEffectHandleList* _spawnedEffects = nullptr;  // counted, made with the object
};
