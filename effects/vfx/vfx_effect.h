#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"

// An effect as authored data (found in an effect file's object directory):
// the list of its primitive data objects with the loop and bolt settings;
// and an effect that was spawned from one, addressed from outside only
// through a runtime handle that stops resolving once the effect has ended.
//
// First form: the effect holds its settings and primitives only (no
// lifeSpan or loopSpan properties, no primitives are created), and a
// spawned effect keeps its source, age, kill flags and the entity it
// follows; the visual effects' manager, bolts and primitives complete them.

namespace Vfx {

// Bits of kwVfxSpawnedEffect::_flagStorage.
enum kwVfxSpawnedEffectFlags : uint8_t { kVfxSoftKilled = 1, kVfxHardKilled = 2 };
// _invalidBoltBehavior values.
enum kwVfxInvalidBoltBehavior : int { kSoftKill = 0, kHardKill = 1, kIgnore = 2 };

#define KW_FIELDS_kwVfxEffect(F)                                       \
  F(_loopStart, Core::kwFloatMetaField)                                \
  F(_loopEnd, Core::kwFloatMetaField, Core::kwDefault(1.0f))           \
  F(_invalidBoltBehavior, Core::kwIntMetaField, Core::kwDefault<int>(kSoftKill)) \
  F(_keepBoltScale, Core::kwBoolMetaField, Core::kwDefault(true))      \
  F(_keepBoltVisibility, Core::kwBoolMetaField, Core::kwDefault(true))

class kwVfxEffect : public Core::kwObjectList {
  KW_CLASS(kwVfxEffect, Core::kwObjectList, KW_FIELDS_kwVfxEffect)
 public:
  explicit kwVfxEffect(Core::kwMemoryPool* pool = nullptr) : Core::kwObjectList(pool) {}

  float _loopStart = 0.0f;
  float _loopEnd = 1.0f;
  int _invalidBoltBehavior = kSoftKill;
  bool _keepBoltScale = true;
  bool _keepBoltVisibility = true;
};

#define KW_FIELDS_kwVfxSpawnedEffect(F)                                                            \
  F(_source, Core::kwObjectRefMetaField, Core::kwRefersTo<kwVfxEffect>(), Core::kwNotPersistent())  \
  F(_age, Core::kwFloatMetaField, Core::kwNotPersistent())                                         \
  F(_flagStorage, Core::kwUnsignedCharMetaField, Core::kwNotPersistent())                          \
  F(_entity, Core::kwHandleMetaField, Core::kwNotPersistent())                                     \
  F(_local, Math::kwMatrix44fMetaField, Core::kwNotPersistent())                                   \
  F(_useEntityScale, Core::kwBoolMetaField, Core::kwNotPersistent())

class kwVfxSpawnedEffect : public Core::kwObject {
  KW_CLASS(kwVfxSpawnedEffect, Core::kwObject, KW_FIELDS_kwVfxSpawnedEffect)
 public:
  explicit kwVfxSpawnedEffect(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) { _local.makeIdentity(); }
  void userRelease() override;
  bool isSoftKilled() const { return (_flagStorage & kVfxSoftKilled) != 0; }
  bool isHardKilled() const { return (_flagStorage & kVfxHardKilled) != 0; }

  kwVfxEffect* _source = nullptr;  // counted
  float _age = 0.0f;               // seconds since the spawn
  uint8_t _flagStorage = 0;
  Core::kwHandle _entity;          // the entity the effect follows (its bolt)
  Math::kwMatrix44f _local;        // its place relative to that entity
  bool _useEntityScale = false;
};

}  // namespace Vfx
