#pragma once

#include <vector>

#include "core/io/objects/object_directory.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/entity_list/entity_list.h"
#include "framework/game/live_edit_state.h"
#include "math/quaternion.h"
#include "math/vec3.h"

class Component;
class ComponentHashTable;
class Entity;
class Level;
namespace Core {
class kwMetaObject;
}

// The part of a level loaded from object files: the directories it loaded,
// the master entities found in them, the live entities spawned from the
// masters or added at run time, the entities by tag, and the queues that let
// components add and remove entities and components while the sub-level is
// walked.

#define KW_FIELDS_SubLevel(F)                                                                                   \
  F(_enabled, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())                            \
  F(_updateOffScreen, Core::kwBoolMetaField)                                                                    \
  F(_entities, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityList>(), Core::kwConstruct(),                 \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_masterEntities, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityList>(), Core::kwConstruct(),           \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_componentsToRemove, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObjectList>(), Core::kwConstruct(), \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_entitiesToDeinitialize, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityList>(), Core::kwConstruct(),   \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_entitiesToReenable, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityList>(), Core::kwConstruct(),       \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_entitiesToFlush, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityList>(), Core::kwConstruct(),          \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_entitiesMoved, Core::kwObjectRefMetaField, Core::kwRefersTo<NonRefCountedEntityList>(), Core::kwConstruct(), \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                             \
  F(_level, Core::kwObjectRefMetaField, Core::kwRefersTo<Level>(), Core::kwNotCounted(), Core::kwNotPersistent()) \
  F(_objectDirectoryList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObjectDirectoryList>(),          \
    Core::kwConstruct(), Core::kwReconstruct(), Core::kwNotPersistent())                                        \
  F(_pendingObjectDirectoryList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObjectDirectoryList>(),   \
    Core::kwConstruct(), Core::kwReconstruct(), Core::kwNotPersistent())                                        \
  F(_entitiesByTag, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityTagEntityListHashTable>(),              \
    Core::kwNotPersistent())                                                                                    \
  F(_entitiesEnabledStat, Core::kwIntMetaField, Core::kwNotPersistent())                                        \
  F(_dotNetComponentsEnabledStat, Core::kwIntMetaField, Core::kwNotPersistent())                                \
  F(_dotNetComponentsUpdateStat, Core::kwIntMetaField, Core::kwNotPersistent())                                 \
  F(_codeComponentsEnabledStat, Core::kwIntMetaField, Core::kwNotPersistent())                                  \
  F(_codeComponentsUpdateStat, Core::kwIntMetaField, Core::kwNotPersistent())

// The entities a recursive walk over children is inside of, so that links
// forming a cycle end the walk at the repeat.
struct EntityPath {
  static constexpr int kMaxDepth = 256;
  const Entity* items[kMaxDepth];
  int depth = 0;
  // When set, every master that was spawned (loads use it to name the
  // entities a damaged file keeps from spawning).
  std::vector<const Entity*>* spawned = nullptr;
  bool contains(const Entity* entity) const {
    if (depth >= kMaxDepth) return true;
    for (int i = 0; i < depth; ++i) {
      if (items[i] == entity) return true;
    }
    return false;
  }
  struct Step {
    Step(EntityPath& path, const Entity* entity) : path(path) { path.items[path.depth++] = entity; }
    ~Step() { --path.depth; }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    EntityPath& path;
  };
};

class SubLevel : public Core::kwNamedObject {
  KW_CLASS(SubLevel, Core::kwNamedObject, KW_FIELDS_SubLevel)
 public:
  SubLevel() = default;
  void userInstantiate(bool loaded) override;
  void userRelease() override;

  // 0 when the object file loads (it may still be streaming), 1 otherwise.
  int load(const char* fileName, bool load);
  // Finishes the load of a directory that is complete.
  void load(Core::kwObjectDirectory* directory);
  void updateLoading();
  bool isLoading() const;
  void unload();
  void onUpdate(float step, ELiveEditState state);
  void onRun();
  void onEdit();
  void onPreAssetUpdate(const char* path);
  void onPostAssetUpdate(const char* path);
  void setEnabled(bool enabled);

  int addEntity(Entity* entity);
  void removeEntity(Entity* entity);
  // Called while this sub-level walks its entities, these three wait for the
  // walk to end (the removals could not take effect before); they return
  // false then.
  bool removeAllEntities();
  bool resetAllEntities();
  EntityList* getAllEntities() const;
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
  void findEntitiesWithComponent(Core::kwMetaObject* meta, EntityList* out) const;
  EntityList* findEntitiesWithComponent(Core::kwMetaObject* meta) const;
  void findEntitiesWithComponents(const Core::kwObjectList* metas, EntityList* out) const;
  EntityList* findEntitiesWithComponents(const Core::kwObjectList* metas) const;
  void findEntitiesWithTag(const char* name, EntityList* out) const;
  // The sub-level's own list for the tag (no reference for the caller), or
  // a new empty list (one reference for the caller) when there is none;
  // isOwnTagList tells which.
  EntityList* findEntitiesWithTag(const char* name) const;
  bool isOwnTagList(const EntityList* list) const;
  Entity* findEntityWithTag(const char* name) const;
  Entity* findEntityWithName(const char* name) const;
  void printEntities(bool verbose) const;
  void killContainedEffects();
  // Whether _entities is walked right now.
  bool isWalking() const { return _entities != nullptr && _entities->isIterating(); }

  bool _enabled = true;
  bool _updateOffScreen = false;
  EntityList* _entities = nullptr;                 // created
  EntityList* _masterEntities = nullptr;           // created
  Core::kwObjectList* _componentsToRemove = nullptr;  // created
  EntityList* _entitiesToDeinitialize = nullptr;   // created
  EntityList* _entitiesToReenable = nullptr;       // created
  EntityList* _entitiesToFlush = nullptr;          // created
  NonRefCountedEntityList* _entitiesMoved = nullptr;  // created
  Level* _level = nullptr;                         // not counted
  Core::kwObjectDirectoryList* _objectDirectoryList = nullptr;         // created
  Core::kwObjectDirectoryList* _pendingObjectDirectoryList = nullptr;  // created
  EntityTagEntityListHashTable* _entitiesByTag = nullptr;  // created by userInstantiate; released by unload
  int _entitiesEnabledStat = 0;
  int _dotNetComponentsEnabledStat = 0;
  int _dotNetComponentsUpdateStat = 0;
  int _codeComponentsEnabledStat = 0;
  int _codeComponentsUpdateStat = 0;

 private:
  // What a call made during a walk left for the walk's end.
  enum Deferred : unsigned { kDeferRemoveAll = 1, kDeferReset = 2, kDeferUnload = 4 };
  int addEntity(Entity* entity, EntityPath& path);
  void removeEntity(Entity* entity, EntityPath& path);
  // Reports the entities with a parent that a load did not spawn.
  void reportUnspawned(const Core::kwObjectDirectory* directory, const std::vector<Entity*>& children,
                       const std::vector<const Entity*>& spawned) const;
  Entity* spawnPlaced(Entity* master, const Math::kwVec3f& position, const Math::kwQuaternionf& orientation,
                      const Math::kwVec3f& scale, EntityPath& path);
  void runDeferred();
  void finishRemovals();
  void removeAllEntitiesNow();
  void spawnMasters();
  void addEntityToTag(Entity* entity);
  void removeEntityFromTag(Entity* entity);
  EntityList* tagList(const char* name) const;
  void addObjectsFromDirectory(Core::kwObjectDirectory* directory);
  bool isStillLoading(Core::kwObjectDirectory* directory) const;
  template <class Op>
  void walkComponents(bool includeStatic, Op op);

  // The frame's update list: the entities of `_entities` in their order,
  // each with the components of its table in slot order, so the frame walk
  // reads one dense array instead of each entity's table. It is good while
  // the entities stand where they stood and no component table has changed
  // since it was made (ComponentHashTable::getGeneration); the walk checks
  // both as it goes and visits the rest through the tables once either
  // fails.
  //
  // The walk also keeps, per entity, what it found of the entity's flags
  // when it last looked (`_updateKinds`): an entity that takes updates, is
  // enabled and stays on screen (updated off screen, with no screen change
  // to come) has its components called straight from the list, one that
  // takes none is passed over, and any other is looked at in full. Every
  // change to an entity's flags resets its kind (entityStateChanged), so
  // the walk reads an entity only when something about it changed; the
  // components' own state (on the line the call reads first) is tested as
  // each is called.
 public:
  // Called by the entity when its flag bytes change.
  void entityStateChanged(Entity* entity);

 private:
  // What the walk found of an entity when it last looked (on `_updateKinds`):
  // look at it in full, call its components straight (kUpdateRunOne: its
  // one slot), or pass it over.
  enum UpdateKind : uint8_t { kUpdateLook = 0, kUpdateRun = 1, kUpdatePass = 2, kUpdateRunOne = 3 };
  struct UpdateEntity {
    Entity* entity;             // not counted: `_entities` holds it
    ComponentHashTable* table;  // the entity's `_components` then
    uint32_t first;             // its slots in _updateComponents
    uint32_t span;              // at least 1 (a null slot for an entity without components)
  };
  // What the walk of settled entities reads, per entity: the component of
  // an entity with one slot (null for others), and its table while the
  // entity's kind is kUpdateRunOne (null otherwise: the walk ends there).
  struct SettledEntity {
    Component* component;       // not counted: the table holds it
    ComponentHashTable* table;  // not counted
  };
  void rebuildUpdateList();
  bool updateListUsable();
  void resetUpdateKinds();
  void setUpdateKind(size_t index, uint8_t kind);
  std::vector<UpdateEntity> _updateEntities;
  // Per entity, as in _updateEntities, then as many empty entries as the
  // settled walk looks ahead.
  std::vector<SettledEntity> _updateSettled;
  std::vector<uint8_t> _updateKinds;               // per entity
  std::vector<Component*> _updateComponents;       // per slot; not counted: the tables hold them
  const EntityList* _updateEntityList = nullptr;   // the `_entities` listed
  uint64_t _updateGeneration = 0;
  bool _updateListValid = false;
  // Whether every entity counted as updated off screen when the kinds were
  // found (the sub-level's and the level's switches).
  bool _updateKindsOffScreen = false;
  // Frames to go through the tables before making the list again, after
  // lists that went out of date within a frame (doubling, at most 64).
  uint8_t _updateListWait = 0;
  uint8_t _updateListBackoff = 0;

  unsigned _deferred = 0;
  bool _unloaded = false;
};
