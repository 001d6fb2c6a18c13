#pragma once

#include "core/object/containers/hash_table.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/entity_list/entity_list.h"
#include "framework/game/live_edit_state.h"
#include "framework/level/sub_level.h"
#include "framework/systems_level/level_systems.h"
#include "math/vec3.h"

class Entity;
class LevelParamsComponent;
namespace Core {
class kwMetaObject;
}

// A named world: its sub-levels (which hold the entities) and its systems,
// created from the level's parameters, updated each frame in a fixed order
// and torn down again.

class SubLevelList : public Core::kwTObjectList<SubLevel> {
  KW_CLASS_VIA(SubLevelList, Core::kwObjectList, Core::kwTObjectList<SubLevel>, KW_NO_FIELDS)
  explicit SubLevelList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<SubLevel>(pool) {}
};

#define KW_FIELDS_Level(F)                                                                                          \
  F(_enabled, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())                                \
  F(_paused, Core::kwBoolMetaField, Core::kwNotPersistent())                                                        \
  F(_timeScale, Core::kwFloatMetaField, Core::kwDefault(1.0f), Core::kwNotPersistent())                             \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())                                                   \
  F(_subLevelList, Core::kwObjectRefMetaField, Core::kwRefersTo<SubLevelList>(), Core::kwConstruct(),               \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                                 \
  F(_subLevelsToUpdate, Core::kwObjectRefMetaField, Core::kwRefersTo<SubLevelList>(), Core::kwConstruct(),          \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                                 \
  F(_physics, Core::kwObjectRefMetaField, Core::kwRefersTo<PhysicsSystem>())                                        \
  F(_cameraSystem, Core::kwObjectRefMetaField, Core::kwRefersTo<CameraSystem>())                                    \
  F(_uI, Core::kwObjectRefMetaField, Core::kwRefersTo<UISystem>())                                                  \
  F(_vfxWorld, Core::kwObjectRefMetaField, Core::kwRefersTo<VfxSystem>())                                           \
  F(_vfxScreen, Core::kwObjectRefMetaField, Core::kwRefersTo<VfxSystem>())                                          \
  F(_aI, Core::kwObjectRefMetaField, Core::kwRefersTo<AISystem>())                                                  \
  F(_query, Core::kwObjectRefMetaField, Core::kwRefersTo<QuerySystem>())                                            \
  F(_lightMappedModelSystem, Core::kwObjectRefMetaField, Core::kwRefersTo<LightMappedModelSystem>())                \
  F(_updateOffScreenEntities, Core::kwBoolMetaField, Core::kwDefault(true))

class Level : public Core::kwNamedObject {
  KW_CLASS(Level, Core::kwNamedObject, KW_FIELDS_Level)
 public:
  Level() = default;
  void userRelease() override;

  // Creates and initialises the systems once (null: the default parameters).
  void onCreate(LevelParamsComponent* params);
  // Deinitialises the systems and drops the sub-levels.
  void onDestroy();
  void onUpdate(float step, ELiveEditState state);
  void updateLoading();
  bool isLoading() const;
  // Runs after _enabled changed: sub-levels park or restore their entities,
  // light-mapped models and effects follow.
  void applyEnabled();
  void setEnabled(bool enabled) {
    _enabled = enabled;
    applyEnabled();
  }

  SubLevel* createSubLevel(const char* name);
  SubLevel* loadSubLevel(const char* fileName, const char* subLevelName, bool load);
  SubLevel* loadSubLevel(const char* fileName, bool load) { return loadSubLevel(fileName, fileName, load); }
  int unloadSubLevel(SubLevel* subLevel);
  int unloadSubLevel(const char* name);
  SubLevel* getSubLevel(const char* name) const;
  SubLevel* getDefaultSubLevel() const;

  int addEntity(Entity* entity);
  void removeEntity(Entity* entity);
  // Empties every sub-level, pass after pass, until a pass changes nothing.
  void removeAllEntities();
  void resetAllEntities();
  EntityList* getAllEntities() const;
  EntityList* findEntitiesWithComponent(Core::kwMetaObject* meta) const;
  EntityList* findEntitiesWithComponents(const Core::kwObjectList* metas) const;
  // With one sub-level, its own list for the tag (no reference for the
  // caller when it is the sub-level's); see SubLevel::findEntitiesWithTag.
  EntityList* findEntitiesWithTag(const char* name) const;
  Entity* findEntityWithTag(const char* name) const;
  Entity* findEntityWithName(const char* name) const;
  Entity* spawn(Entity* master);
  Entity* spawn(Entity* master, const Math::kwVec3f& position);
  Entity* spawn(Entity* master, const Math::kwVec3f& position, const Math::kwVec3f& rotationAngles);
  Entity* spawn(Entity* master, const Math::kwVec3f& position, const Math::kwVec3f& rotationAngles,
                const Math::kwVec3f& scale);
  Entity* spawnArchetype(const char* name);
  Entity* spawnArchetype(const char* name, const Math::kwVec3f& position);
  Entity* spawnArchetype(const char* name, const Math::kwVec3f& position, const Math::kwVec3f& rotationAngles);
  Entity* spawnArchetype(const char* name, const Math::kwVec3f& position, const Math::kwVec3f& rotationAngles,
                         const Math::kwVec3f& scale);
  void printEntities(bool verbose);
  void onRun();
  void onEdit();
  void onPreAssetUpdate(const char* path);
  void onPostAssetUpdate(const char* path);

  bool _enabled = true;
  bool _paused = false;
  float _timeScale = 1.0f;
  bool _initialized = false;
  SubLevelList* _subLevelList = nullptr;       // created
  SubLevelList* _subLevelsToUpdate = nullptr;  // created; empty between walks
  PhysicsSystem* _physics = nullptr;
  CameraSystem* _cameraSystem = nullptr;
  UISystem* _uI = nullptr;
  VfxSystem* _vfxWorld = nullptr;
  VfxSystem* _vfxScreen = nullptr;
  AISystem* _aI = nullptr;
  QuerySystem* _query = nullptr;
  LightMappedModelSystem* _lightMappedModelSystem = nullptr;
  bool _updateOffScreenEntities = true;

 private:
  // Whether the level has updated once: its first update steps the world
  // after its sub-levels have made their entities' bodies.
  bool _updatedOnce = false;
  template <class Op>
  void walkSubLevels(Op op, bool clearInScope);
};

// Interned names -> levels (counted). Registered with the level classes;
// nothing of the game tree uses it.
using kwStringRefLevelRefHashTableBase =
    Core::kwTUHashTable<Core::kwStringRef, Core::kwSmartPointer<Level>, Core::kwHashTraits<Core::kwStringRef>>;

class kwStringRefLevelRefHashTable : public kwStringRefLevelRefHashTableBase {
  KW_CLASS_VIA(kwStringRefLevelRefHashTable, Core::kwHashTable, kwStringRefLevelRefHashTableBase, KW_NO_FIELDS)
 public:
  explicit kwStringRefLevelRefHashTable(Core::kwMemoryPool* pool = nullptr) : kwStringRefLevelRefHashTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwStringMetaField", true, "kwObjectRefMetaField",
                                                               true};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;
  // Entries read from text take levels only: any other object is reported
  // and its entry not made.
  bool insertFromMemory(const void* key, const void* value) override;
};
