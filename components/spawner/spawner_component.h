#pragma once

#include <cstdint>

#include "components/component/component.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/registration/framework_enums.h"
#include "framework/systems_level/camera_system.h"
#include "math/vec3.h"

class Entity;

// The spawner brings a copy of an archetype entity into its level at the
// spawner's position: once by itself on the first run-state update
// (ST_CREATE), on every SpawnEntityMessage its entity receives, or when a
// script asks. The level makes the copy; the spawner counts its attempts
// since the last initialisation. Main thread only.

enum SpawnType : int { ST_CREATE = 0, ST_MESSAGE = 1, ST_MANUAL = 2 };

class SpawnEntityMessage : public Message {
  KW_CLASS(SpawnEntityMessage, Message, KW_NO_FIELDS)
 public:
  explicit SpawnEntityMessage(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
};

#define KW_FIELDS_SpawnerComponent(F)                                                                     \
  F(_spawnArchetype, Core::kwHandleMetaField, Core::kwRefersTo<Entity>(), Core::kwDeepCopy{Core::kwCopyShared}) \
  F(_spawnType, Core::kwEnumMetaField, Core::kwEnumOf{&getSpawnTypeMetaEnum}, Core::kwDefault<int>(ST_CREATE)) \
  F(_numItemsSpawend, Core::kwIntMetaField, Core::kwNotPersistent())

class SpawnerComponent : public Component {
  KW_CLASS(SpawnerComponent, Component, KW_FIELDS_SpawnerComponent)
 public:
  explicit SpawnerComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onInitialize() override { _numItemsSpawend = 0; }
  void onUpdate(float seconds) override;

  // With an archetype that resolves: the level's spawn at the position,
  // and one more attempt counted whether or not an entity came of it.
  void spawnEntityAt(const Math::kwVec3f& position);
  // At the own entity's world position.
  void spawnEntity();
  // Whatever the spawn type.
  void onSpawnEntityMessage(SpawnEntityMessage*) { spawnEntity(); }
  Entity* getArchetype() const;

  Core::kwHandle _spawnArchetype;
  int _spawnType = ST_CREATE;
  int32_t _numItemsSpawend = 0;
};
