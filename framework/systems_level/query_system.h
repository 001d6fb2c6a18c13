#pragma once

#include <cfloat>
#include <cstdint>
#include <unordered_map>

#include "core/object/containers/hash_table.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/runtime/text/string_ref.h"
#include "core/utils/voxel_space.h"
#include "framework/entity_list/entity_list.h"
#include "framework/systems_level/game_system.h"
#include "math/aa_box.h"
#include "math/ray.h"
#include "math/sphere.h"
#include "math/vec3.h"
#include "math/vec4.h"

class Entity;

// Entity addresses hashed as 32-bit integers: the 64-bit address is folded
// (high word into low) first.
struct EntityVoxelKeyTraits {
  static Core::kwObject* emptyKey() { return nullptr; }
  static bool isEmpty(Core::kwObject* const& key) { return key == nullptr; }
  static bool equals(Core::kwObject* const& a, Core::kwObject* const& b) { return a == b; }
  static unsigned hash(Core::kwObject* const& key);
  static void invalidateKeys(Core::kwObject** keys, unsigned n);
};

// Keys are the entities (held as objects, not counted).
using EntityVoxelItemHashTableBase =
    Core::kwTUHashTable<Core::kwObject*, Utils::kwVoxelItem*, EntityVoxelKeyTraits>;

// Each indexed entity (not counted) and its voxel item (owned by the voxel
// space); an entity is held at most once.
class EntityVoxelItemHashTable : public EntityVoxelItemHashTableBase {
  KW_CLASS_VIA(EntityVoxelItemHashTable, Core::kwHashTable, EntityVoxelItemHashTableBase, KW_NO_FIELDS)
 public:
  explicit EntityVoxelItemHashTable(Core::kwMemoryPool* pool = nullptr) : EntityVoxelItemHashTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwObjectRefMetaField", false, "kwRawRefMetaField",
                                                               false};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;

  // The entity's item, or null.
  Utils::kwVoxelItem* find(Entity* entity) const;
  bool put(Entity* entity, Utils::kwVoxelItem* item);
  void erase(Entity* entity);
};

#define KW_FIELDS_QuerySystem(F)                                                                                    \
  F(_voxelSpace, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwVoxelSpace>(), Core::kwNotPersistent())      \
  F(_otherEntities, Core::kwObjectRefMetaField, Core::kwRefersTo<NonRefCountedEntityList>(), Core::kwNotPersistent()) \
  F(_entityToVoxelItemTable, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityVoxelItemHashTable>(),              \
    Core::kwNotPersistent())                                                                                        \
  F(_params, Utils::kwVoxelSpaceParamsMetaField)                                                                    \
  F(_showWireframes, Core::kwStaticMetaField,                                                                       \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                                     \
        &Core::kwStaticStorage<&QuerySystem::_showWireframes, &QuerySystem::_classMeta, Core::kwBoolMetaField>})    \
  F(_testBox, Core::kwObjectRefMetaField, Core::kwRefersTo<Math::kwAABox>(), Core::kwConstruct(), Core::kwReconstruct(), \
    Core::kwNotPersistent())                                                                                        \
  F(_testSphere, Core::kwObjectRefMetaField, Core::kwRefersTo<Math::kwSphere>(), Core::kwConstruct(),               \
    Core::kwReconstruct(), Core::kwNotPersistent())

// The level's spatial index of entities: every entity with world bounds is
// held in a multi-level voxel space, and queries ask for the entities in a
// box, a sphere or along a ray, or for the nearest one. Tag and name
// queries go to the level and work whether or not the index is active.
//
// Inactive (no voxel space) until initialize(true): index operations then do
// nothing and the spatial queries find nothing. An entity for which the
// voxel space has no item waits in `_otherEntities`, unseen by the queries,
// until a later update finds it one.
//
// Main thread only. `_testBox` and `_testSphere` are the scratch volumes of
// all queries, so queries do not nest.
class QuerySystem : public GameSystem {
  KW_CLASS(QuerySystem, GameSystem, KW_FIELDS_QuerySystem)
 public:
  explicit QuerySystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}
  void userRelease() override;

  // Empties the index and frees its voxel storage.
  void deinitialize() override;
  // Queues the index's voxels (red) and the entities' boxes (green) as debug
  // boxes while `_showWireframes` is set.
  void update(float step, ELiveEditState state) override;
  // true: builds the voxel space from `_params`, the overflow list and the
  // table; false: nothing (the system stays inactive). The plain
  // initialize() is the base's.
  using GameSystem::initialize;
  virtual void initialize(bool enable);

  bool isActive() const { return _voxelSpace != nullptr; }
  // Empties an active index and keeps it active.
  void clear();

  // The entity's voxel item, or null (inactive, or waiting in
  // `_otherEntities`).
  Utils::kwVoxelItem* addEntity(Entity* entity, const Math::kwVec4f& min, const Math::kwVec4f& max);
  Utils::kwVoxelItem* updateEntity(Entity* entity, const Math::kwVec4f& min, const Math::kwVec4f& max);
  void removeEntity(Entity* entity);

  // New lists (pool 45), each held by one reference for the caller.
  EntityList* byArea(const Math::kwVec4f& min, const Math::kwVec4f& max);
  // Null for a null entity.
  EntityList* byRadius(Entity* entity, float radius);
  EntityList* byRadius(const Math::kwVec3f& point, float radius);
  EntityList* byRay(const Math::kwRay& ray);
  // The nearest entity (no reference taken), or null.
  Entity* closestByArea(const Math::kwVec4f& min, const Math::kwVec4f& max);
  Entity* closestByRadius(Entity* entity, float radius);
  Entity* closestByRadius(const Math::kwVec3f& point, float radius);
  Entity* closestByRay(const Math::kwRay& ray);
  // Forwarded to the level (null without one).
  EntityList* byTag(const char* tag) const;
  Entity* firstByTag(const char* tag) const;
  Entity* byName(const char* name) const;

  // Hands each found entity to adder(entity).
  template <class Adder>
  void forEachByRadius(const Math::kwVec3f& point, float radius, Adder& adder);
  template <class Adder>
  void forEachByRay(const Math::kwRay& ray, Adder& adder);

  static bool getShowWireframes() { return _showWireframes; }
  static void setShowWireframes(bool on) { _showWireframes = on; }

  Utils::kwVoxelSpace* _voxelSpace = nullptr;                 // counted; null while inactive
  NonRefCountedEntityList* _otherEntities = nullptr;          // counted
  EntityVoxelItemHashTable* _entityToVoxelItemTable = nullptr;  // counted
  Utils::kwVoxelSpaceParams _params;
  static inline bool _showWireframes = false;
  Math::kwAABox* _testBox = nullptr;       // counted; made with the system
  Math::kwSphere* _testSphere = nullptr;   // counted; made with the system
  std::unordered_map<const Entity*, int> _otherIndex;  // entity -> its place in `_otherEntities`

 private:
  // The entity's world box, or null when it has none.
  static const Math::kwAABox* worldBoxOf(Entity* entity);
  // Lists the entity in `_otherEntities` once; takes it out (the last one
  // takes its place). Constant time: `_otherIndex` knows each one's place.
  void addOther(Entity* entity);
  void removeOther(Entity* entity);
  void clearOthers();
  EntityList* newList() const;
};

// Appends each entity handed to it to its list.
struct EntityListAdder {
  EntityList* list;
  void operator()(Entity* entity);
};

template <class Adder>
void QuerySystem::forEachByRadius(const Math::kwVec3f& point, float radius, Adder& adder) {
  if (_voxelSpace == nullptr || _testSphere == nullptr) return;
  _testSphere->_center = point;
  _testSphere->_radius = radius;
  const Math::kwVec4f min(point.x - radius, point.y - radius, point.z - radius, 0.0f);
  const Math::kwVec4f max(point.x + radius, point.y + radius, point.z + radius, 0.0f);
  for (Utils::kwVoxelSpace::AreaIterator it(_voxelSpace, min, max); !it.atEnd(); ++it) {
    Entity* entity = static_cast<Entity*>(it.getObject());
    const Math::kwAABox* box = worldBoxOf(entity);
    if (box != nullptr && Math::kwAABox::kwAABoxIntersectSphere(box, _testSphere)) adder(entity);
  }
}

template <class Adder>
void QuerySystem::forEachByRay(const Math::kwRay& ray, Adder& adder) {
  if (_voxelSpace == nullptr) return;
  const Math::kwVec4f start(ray._pos.x, ray._pos.y, ray._pos.z, 0.0f);
  const Math::kwVec4f end(ray._pos.x + ray._dir.x * ray._len, ray._pos.y + ray._dir.y * ray._len,
                          ray._pos.z + ray._dir.z * ray._len, 0.0f);
  for (Utils::kwVoxelSpace::RayIterator it(_voxelSpace, start, end); !it.atEnd(); ++it) {
    Entity* entity = static_cast<Entity*>(it.getObject());
    const Math::kwAABox* box = worldBoxOf(entity);
    if (box != nullptr && Math::kwAABox::kwAABoxIntersectRay(box, &ray)) adder(entity);
  }
}
