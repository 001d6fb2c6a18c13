#pragma once

#include <cstdint>

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "framework/meta_fields/framework_meta_fields.h"
#include "math/vec3.h"

class CSound;
class CSoundInstance;

#define KW_FIELDS_VfxSoundData(F)                                              \
  F(_attackSound, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::CSound>())   \
  F(_sustainSound, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::CSound>())  \
  F(_releaseSound, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::CSound>())

// The sounds of a sound primitive: one played as each instance starts,
// one held while the effect lives (kept playing when it loops) and one
// played when the effect ends. Its instances live a quarter second and it
// spawns for a fifth of one by default.
class VfxSoundData : public Vfx::kwVfxPrimitiveData {
  KW_CLASS(VfxSoundData, Vfx::kwVfxPrimitiveData, KW_FIELDS_VfxSoundData)
 public:
  explicit VfxSoundData(Core::kwMemoryPool* pool = nullptr) : Vfx::kwVfxPrimitiveData(pool) {
    _lifeSpan = 0.2f;
    _instanceLifeSpan = {0.25f, 0.0f};
  }
  Core::kwHandle _attackSound;
  Core::kwHandle _sustainSound;
  Core::kwHandle _releaseSound;
};

// The instance records' pool: head records only, each with its generator
// at seed 1 when made or reset.
class VfxSoundInstancePool : public Vfx::kwTVfxInstancePool<VfxSoundInstance> {
  KW_CLASS_VIA(VfxSoundInstancePool, Vfx::kwVfxPrimitiveInstancePool, Vfx::kwTVfxInstancePool<VfxSoundInstance>,
               KW_NO_FIELDS)
 public:
  explicit VfxSoundInstancePool(Core::kwMemoryPool* pool = nullptr)
      : Vfx::kwTVfxInstancePool<VfxSoundInstance>(pool) {}
};

#define KW_FIELDS_VfxSound(F)                                                                               \
  F(_attackSound, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::CSound>())                                \
  F(_sustainSound, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::CSound>())                               \
  F(_releaseSound, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::CSound>())                               \
  F(_bolt, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vfx::kwVfxBolt>(), ::Core::kwNotCounted())   \
  F(_attackSoundInstance, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::CSoundInstance>())                \
  F(_sustainSoundInstance, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::CSoundInstance>())               \
  F(_playedFirstInstance, ::Core::kwBoolMetaField)                                                          \
  F(_soundLooping, ::Core::kwBoolMetaField)                                                                 \
  F(_updateCounter, ::Core::kwCharMetaField)

// A primitive that plays its data's sounds where its effect's first bolt
// is. A one-shot sustain sound plays again with every instance; a looping
// one plays once and is started and stopped as the listener comes into and
// leaves its range, tested on the first call and then every 31st. Without a bolt nothing plays.
class VfxSound : public Vfx::kwVfxPrimitive {
  KW_CLASS(VfxSound, Vfx::kwVfxPrimitive, KW_FIELDS_VfxSound)
 public:
  explicit VfxSound(Core::kwMemoryPool* pool = nullptr) : Vfx::kwVfxPrimitive(pool) {}
  int activate(Vfx::kwVfxManager* manager, Vfx::kwVfxPrimitiveInfo* info, Vfx::kwVfxPrimitiveData* data) override;
  void deactivate(Vfx::kwVfxManager* manager, Vfx::kwVfxPrimitiveInfo* info) override;
  void initInstance(Vfx::kwVfxManager* manager, float t, Vfx::kwVfxPrimitiveInstance* instance,
                    float fraction) override;
  void setBolts(Vfx::kwVfxBolt* bolt1, Vfx::kwVfxBolt* bolt2) override;
  // The frame's update of every sound primitive, after the common one.
  static void update(Vfx::kwVfxManager* manager, Sg::kwProcGeometryHelperList* pghList,
                     Vfx::kwVfxPrimitiveList* primitives, int firstPgh, int firstPrimitive, int count);

  // The sound started at the position, or an empty handle: nothing plays
  // unless the sound resolves and the data is visible; with the range
  // check, a 3D sound plays only within its greatest distance of the
  // listener.
  Core::kwHandle playAtPosition(const Core::kwHandle& sound, const Math::kwVec3f& position, bool checkRange);
  // Keeps the looping sustain sound playing while the listener is in its
  // range, tested on this call and then on every 31st.
  void keepSustainSound(const Math::kwVec3f& position);

  Core::kwHandle _attackSound;
  Core::kwHandle _sustainSound;
  Core::kwHandle _releaseSound;
  Vfx::kwVfxBolt* _bolt = nullptr;  // not counted: the effect holds it
  Core::kwHandle _attackSoundInstance;
  Core::kwHandle _sustainSoundInstance;
  bool _playedFirstInstance = false;
  bool _soundLooping = false;
  int8_t _updateCounter = 0;

 private:
  const VfxSoundData* soundData() const;
  bool boltPosition(Math::kwVec3f& position) const;
};
