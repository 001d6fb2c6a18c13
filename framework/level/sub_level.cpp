#include "framework/level/sub_level.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "core/io/objects/object_directory.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"
#include "framework/app/build_data.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/localization/localization.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/data_loading.h"
#include <string>

#include "components/component/transform_component.h"
#include "components/input/input_services.h"
#include "core/object/containers/hash_tables.h"
#include "core/runtime/text/report.h"
#include "core/object/containers/hash_traits.h"
#include "framework/entity/entity.h"
#include "framework/entity/entity_walk.h"
#include "framework/entity_list/entity_list_visitors.h"

KW_REGISTER_CLASS(SubLevel, KW_FIELDS_SubLevel)

namespace {

// How far ahead of its calls the walk of settled entities asks for their
// components.
constexpr int kPrefetchAhead = 8;

Core::kwMemoryPool* subLevelTemporaryPool() { return Core::kwGetMemoryPool(kPoolIdPyrewellTemporary); }

// Holds a reference for the scope (an entity whose removal may release it).
template <class T>
struct Held {
  explicit Held(T* object) : object(object) { Core::kwObjectAddRef(object); }
  ~Held() { Core::kwObjectRelease(object); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* object;
};

Entity* asEntity(Core::kwObject* object) {
  return object != nullptr && object->isOfType(Entity::getClassMetaSafe()) ? static_cast<Entity*>(object) : nullptr;
}

bool isEntityEnabled(const Entity* e) { return e->getFlag(kEntityEnabled); }
void setEntityEnabledFlag(Entity* e, bool on) { e->setFlag(kEntityEnabled, on); }
bool isEntityStatic(const Entity* e) { return e->getFlag(kEntityStatic); }
bool entityUpdatesOffScreen(const Entity* e) { return e->getFlag(kEntityUpdateOffScreen); }
bool entityCanUpdate(const Entity* e) { return e->getRuntimeFlag(kEntityCanUpdate); }
bool entityOnScreen(const Entity* e) { return e->getRuntimeFlag(kEntityIsOnScreen); }
bool entityOnScreenThisFrame(const Entity* e) { return e->getRuntimeFlag(kEntityIsOnScreenThisFrame); }

// The components of the entity's table (the transform and properties
// components in its two slots take no run, edit, update or asset calls),
// under a guarded walk of the table in slot order.
template <class F>
void forEachComponentGuarded(Entity* entity, F&& f) {
  ComponentWalk walk(entity->_components);
  walk.forEach(f);
}

bool isComponentPending(const Component* c) { return (c->_flags & kComponentPending) != 0; }

// Tested in this order: due by the balancer, `_enabled`, valid, not
// pending; one flag byte and the schedule, no virtual call.
bool componentTakesPart(const ComponentUpdateBalancer& balancer, const Component* c) {
  constexpr uint8_t kValid = kComponentCreated | kComponentInitialized;
  return balancer.shouldUpdate(c) && c->_enabled && (c->_flags & (kValid | kComponentPending)) == kValid;
}

Math::kwVec3f entityPosition(const Entity* e) {
  return e->_transformComponent != nullptr ? e->_transformComponent->getPosition(TES_PARENT) : Math::kwVec3f(0, 0, 0);
}
Math::kwVec3f entityScale(const Entity* e) {
  return e->_transformComponent != nullptr ? e->_transformComponent->getScale(TES_PARENT) : Math::kwVec3f(1, 1, 1);
}
Math::kwQuaternionf entityOrientation(const Entity* e) {
  if (e->_transformComponent != nullptr) return e->_transformComponent->getOrientation(TES_PARENT);
  Math::kwQuaternionf q;
  q.setRotation(0.0f, 0.0f, 0.0f);
  return q;
}
Math::kwQuaternionf orientationOfAngles(const Math::kwVec3f& angles) {
  Math::kwQuaternionf q;
  q.setRotation(angles.x, angles.y, angles.z);
  return q;
}

// The clone of the master alone, with one reference for the caller.
Entity* cloneWithoutChildren(Entity* master) {
  Core::kwObjectList* result = Core::kwObjectList::instantiateFromPool(subLevelTemporaryPool());
  if (result == nullptr) return nullptr;
  Entity::clone(master, false, result);
  Entity* clone = result->getCount() > 0 ? asEntity(result->getAt(0)) : nullptr;
  Core::kwObjectAddRef(clone);
  Core::kwObjectRelease(result);
  return clone;
}

// The master of an archetype handle text ("namespace.name"), or null.
Entity* findArchetype(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  Core::kwHandle handle;
  if (handle.fromString(name) != 0 || handle.isNull()) return nullptr;
  return asEntity(handle.getObject());
}

// The text of the entity's tag, which keys the sub-level's index (tag
// texts are unique and compared with case); empty without a tag.
Core::kwStringRef tagKeyOf(const Entity* entity) { return entity->getEntityTag(); }

// Clears the mark of every entity of the list that names the sub-level.
template <class List>
void forgetListed(const SubLevel* subLevel, List* list, const SubLevel* Entity::*mark) {
  if (list == nullptr) return;
  for (int i = 0; i < list->getCount(); ++i) {
    Entity* entity = list->template getAt<Entity>(i);
    if (entity != nullptr && entity->*mark == subLevel) entity->*mark = nullptr;
  }
}

// Sub-level services the entities reach through the game tree.
void installGameTree() {
  EntityGameTree& tree = EntityGameTree::get();
  if (tree.levelOf != nullptr) return;
  tree.levelOf = [](SubLevel* subLevel) -> Level* { return subLevel != nullptr ? subLevel->_level : nullptr; };
  tree.appendToFlush = [](SubLevel* subLevel, Entity* entity) {
    if (subLevel->_entitiesToFlush != nullptr && entity->_flushListedIn != subLevel &&
        subLevel->_entitiesToFlush->append(entity) == 0) {
      entity->_flushListedIn = subLevel;
    }
  };
  tree.appendComponentToRemove = [](SubLevel* subLevel, Component* component) {
    if (subLevel->_componentsToRemove != nullptr) subLevel->_componentsToRemove->append(component);
  };
  tree.appendMoved = [](SubLevel* subLevel, Entity* entity) {
    if (subLevel->_entitiesMoved != nullptr && entity->_movedListedIn != subLevel &&
        subLevel->_entitiesMoved->append(entity) == 0) {
      entity->_movedListedIn = subLevel;
    }
  };
  tree.flagsChanged = [](SubLevel* subLevel, Entity* entity) { subLevel->entityStateChanged(entity); };
  tree.queryActive = [](Level* level) { return level != nullptr && level->_query != nullptr && level->_query->isActive(); };
  tree.hasQuery = [](Level* level) { return level != nullptr && level->_query != nullptr; };
  tree.queryUpdateEntity = [](Level* level, Entity* entity, const Math::kwVec3f& min, const Math::kwVec3f& max) {
    if (level != nullptr && level->_query != nullptr) {
      level->_query->updateEntity(entity, Math::kwVec4f(min.x, min.y, min.z, 0.0f), Math::kwVec4f(max.x, max.y, max.z, 0.0f));
    }
  };
  tree.queryRemoveEntity = [](Level* level, Entity* entity) {
    if (level != nullptr && level->_query != nullptr) level->_query->removeEntity(entity);
  };
  tree.worldToScreen = [](Level* level, const Math::kwVec3f& world, Math::kwVec3f& screen) {
    if (level == nullptr || level->_cameraSystem == nullptr) return false;
    const Math::kwVec2f pixels = CameraSystem::worldToScreen(world);
    screen = Math::kwVec3f(pixels.x, pixels.y, 0.0f);
    return true;
  };
  tree.isArchetypeNamespace = [](const char* ns) {
    ArchetypeManager* archetypes = ArchetypeManager::findInstance();
    return archetypes != nullptr && archetypes->hasNamespace(ns);
  };
}

}  // namespace


void SubLevel::userInstantiate(bool loaded) {
  Core::kwNamedObject::userInstantiate(loaded);
  installGameTree();
  if (!loaded && _entitiesByTag == nullptr) _entitiesByTag = EntityTagEntityListHashTable::create(getMemoryPool(), 1);
}

void SubLevel::userRelease() {
  unload();
  // An entity that outlives the sub-level must not seem listed in another
  // made at the same address.
  forgetListed(this, _entitiesToFlush, &Entity::_flushListedIn);
  forgetListed(this, _entitiesMoved, &Entity::_movedListedIn);
  Core::kwNamedObject::userRelease();
}

bool SubLevel::isStillLoading(Core::kwObjectDirectory* directory) const {
  if (directory->isLoading()) return true;
  // A file whose translated sibling (or a dependency's) is still on its way
  // waits as well.
  return LocalizedObjectStreamManager::isLocalizationPending(directory);
}

int SubLevel::load(const char* fileName, bool load) {
  LoadingScope scope;
  const Core::kwStringRef path = Game::getNormalizedFileName(fileName);
  Core::kwObjectDirectory* directory =
      loadObjectDirectory(path.c_str(), Core::kwGetMemoryPool(kPoolIdPyrewellPersistent), load);
  if (directory == nullptr) return 1;
  if (isStillLoading(directory)) {
    _pendingObjectDirectoryList->append(directory);
  } else {
    this->load(directory);
  }
  return 0;
}

void SubLevel::updateLoading() {
  for (int i = 0; i < _pendingObjectDirectoryList->getCount();) {
    Core::kwObjectDirectory* directory = _pendingObjectDirectoryList->getAt(i);
    if (isStillLoading(directory)) {
      ++i;
      continue;
    }
    Held<Core::kwObjectDirectory> held(directory);
    _pendingObjectDirectoryList->remove(i);
    load(directory);
  }
}

bool SubLevel::isLoading() const {
  return _pendingObjectDirectoryList != nullptr && _pendingObjectDirectoryList->getCount() > 0;
}

void SubLevel::load(Core::kwObjectDirectory* directory) {
  if (directory == nullptr) return;
  LevelParamsComponent* params = nullptr;
  for (int i = 0; i < directory->getObjectCount() && params == nullptr; ++i) {
    if (Entity* entity = asEntity(directory->getObject(i)); entity != nullptr) {
      params = static_cast<LevelParamsComponent*>(entity->getComponent(LevelParamsComponent::getClassMetaSafe()));
    }
  }
  if (_level != nullptr) _level->onCreate(params);
  _objectDirectoryList->append(directory);
  Core::kwObjectRefVector<Core::kwObjectDirectory> dependencies;
  directory->collectDependencies(dependencies, false);
  Core::kwObjectDirectory::pruneCoveredDirectories(directory, dependencies);
  for (int i = 0; i < dependencies.getCount(); ++i) addObjectsFromDirectory(dependencies[i]);
  dependencies.releaseAll();
  addObjectsFromDirectory(directory);
  if (_level != nullptr && _level->_lightMappedModelSystem != nullptr) _level->_lightMappedModelSystem->refresh();
}

void SubLevel::addObjectsFromDirectory(Core::kwObjectDirectory* directory) {
  const char* path = directory->_path.c_str();
  if (Core::kwStrnicmp(path, "archetypes", 10) == 0) {
    ArchetypeManager::getInstance()->addNamespace(Game::getCleanName(path));
    return;
  }
  std::vector<const Entity*> spawned;
  std::vector<Entity*> children;
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    Entity* entity = asEntity(directory->getObject(i));
    if (entity == nullptr) continue;
    _masterEntities->append(entity);
    if (entity->getParent() != nullptr) {
      children.push_back(entity);
      continue;
    }
    EntityPath path;
    path.spawned = &spawned;
    spawnPlaced(entity, entityPosition(entity), entityOrientation(entity), entityScale(entity), path);
  }
  reportUnspawned(directory, children, spawned);
}

namespace {

// Why an entity with a parent was not spawned with it: a parent chain that
// comes back to an entity, one deeper than a spawn goes, or a parent that
// does not list it as a child.
const char* unspawnedReason(const Entity* entity) {
  std::vector<const Entity*> seen;
  for (const Entity* at = entity; at != nullptr; at = at->getParent()) {
    for (const Entity* earlier : seen) {
      if (earlier == at) return at == entity && seen.size() == 1 ? "it is its own parent" : "its parent chain loops";
    }
    seen.push_back(at);
    if (seen.size() > static_cast<size_t>(EntityPath::kMaxDepth)) {
      return "it lies deeper than 256 levels below a root entity";
    }
  }
  return "no spawned entity lists it as a child";
}

const char* entityName(const Entity* entity) { return entity->_name.isEmpty() ? "(unnamed)" : entity->_name.c_str(); }

}  // namespace

void SubLevel::reportUnspawned(const Core::kwObjectDirectory* directory, const std::vector<Entity*>& children,
                               const std::vector<const Entity*>& spawned) const {
  constexpr int kNamed = 8;
  std::vector<const Entity*> sorted(spawned);
  std::sort(sorted.begin(), sorted.end());
  int missing = 0;
  for (const Entity* child : children) {
    if (std::binary_search(sorted.begin(), sorted.end(), child)) continue;
    if (missing++ < kNamed) {
      Core::kwReportError("SubLevel: the entity \"%.128s\" of '%.256s' is not spawned: %s.", entityName(child),
                          directory->_path.isEmpty() ? "" : directory->_path.c_str(), unspawnedReason(child));
    }
  }
  if (missing > kNamed) {
    Core::kwReportError("SubLevel: %d more entities of '%.256s' are not spawned.", missing - kNamed,
                        directory->_path.isEmpty() ? "" : directory->_path.c_str());
  }
}

void SubLevel::unload() {
  if (_entities == nullptr) return;
  if (isWalking()) {
    _deferred |= kDeferUnload;
    return;
  }
  removeAllEntitiesNow();
  if (_masterEntities != nullptr) _masterEntities->removeAll();
  Core::kwObjectReleaseAndClear(_entitiesByTag);
  if (_objectDirectoryList != nullptr && _objectDirectoryList->getCount() > 0) {
    LoadingScope scope;
    for (int i = 0; i < _objectDirectoryList->getCount(); ++i) {
      unloadObjectDirectory(_objectDirectoryList->getAt(i)->_path.c_str());
    }
    _objectDirectoryList->removeAll();
  }
  _unloaded = true;
}

void SubLevel::setEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  if (!enabled) {
    for (int i = 0; i < _entities->getCount(); ++i) {
      Entity* entity = _entities->getAt(i);
      if (!isEntityEnabled(entity)) continue;
      _entitiesToReenable->append(entity);
      setEntityEnabledFlag(entity, false);
      entity->onEnabledChanged();
    }
    return;
  }
  EntityList* parked = _entitiesToReenable;
  Held<EntityList> held(parked);
  for (int i = 0; i < parked->getCount(); ++i) {
    Entity* entity = parked->getAt(i);
    setEntityEnabledFlag(entity, true);
    entity->onEnabledChanged();
  }
  parked->removeAll();
}

int SubLevel::addEntity(Entity* entity) {
  EntityPath path;
  return addEntity(entity, path);
}

int SubLevel::addEntity(Entity* entity, EntityPath& path) {
  if (entity == nullptr || _unloaded || entity->isArchetype()) return 1;
  // Children that lead back to an entity being added (a damaged file's
  // links) are not followed again.
  if (path.contains(entity)) return 1;
  EntityPath::Step step(path, entity);
  Held<Entity> held(entity);
  if (SubLevel* owner = entity->_subLevel; owner != nullptr) {
    const int at = owner->_entitiesToDeinitialize->find(entity);
    if (at >= 0) {
      Held<SubLevel> holdOwner(owner);
      owner->removeEntityFromTag(entity);
      owner->_entitiesToDeinitialize->remove(at);
      entity->onRemovedFromSubLevel(owner->_level, owner);
    }
    if (entity->_subLevel != nullptr) return 1;
  }
  _entities->safeAdd(entity);
  ComponentHashTable::countChange();
  if (!_enabled && isEntityEnabled(entity)) {
    _entitiesToReenable->append(entity);
    setEntityEnabledFlag(entity, false);
    entity->onEnabledChanged();
  }
  addEntityToTag(entity);
  for (int i = 0; i < entity->getNumChildren(); ++i) {
    if (Entity* child = entity->getChild(i); child != nullptr) addEntity(child, path);
  }
  entity->onAddedToSubLevel(_level, this);
  return 0;
}

void SubLevel::removeEntity(Entity* entity) {
  EntityPath path;
  removeEntity(entity, path);
}

void SubLevel::removeEntity(Entity* entity, EntityPath& path) {
  if (entity == nullptr || path.contains(entity)) return;
  EntityPath::Step step(path, entity);
  Held<Entity> held(entity);
  if (_level != nullptr && _level->_query != nullptr) _level->_query->removeEntity(entity);
  for (int i = entity->getNumChildren() - 1; i >= 0; --i) {
    if (Entity* child = entity->getChild(i); child != nullptr) removeEntity(child, path);
  }
  // Membership as it will be after the walk: removed ones count as gone,
  // added ones as present.
  struct Finder {
    Entity* wanted;
    bool found = false;
    bool operator()(Entity* e) {
      found = e == wanted;
      return !found;
    }
  } finder{entity};
  _entities->safeForEach(finder);
  if (!finder.found) return;
  // An entity that cannot wait for its deinitialisation (a full pool)
  // stays: it must never leave with its components still in the systems.
  if (_entitiesToDeinitialize->append(entity) != 0) return;
  _entities->safeRemove(entity);
  ComponentHashTable::countChange();
  const int at = _entitiesToReenable->find(entity);
  if (at >= 0) _entitiesToReenable->remove(at);
}

// In queue order. A finished entry's slot is cleared rather than removed
// (no shift of the rest); entries added meanwhile are reached in turn, and
// an entry taken back by addEntity (always one after the cursor) moves the
// later ones down onto the cursor.
void SubLevel::finishRemovals() {
  EntityList* queue = _entitiesToDeinitialize;
  if (queue == nullptr || queue->getCount() == 0) return;
  Held<EntityList> holdQueue(queue);
  for (int i = 0; i < queue->getCount(); ++i) {
    Entity* entity = queue->getAt(i);
    if (entity == nullptr) continue;
    Held<Entity> held(entity);
    queue->setAt(i, nullptr);
    removeEntityFromTag(entity);
    entity->onRemovedFromSubLevel(_level, this);
    // The moved list does not hold its entities: one that moved during its
    // own removal leaves it (its slot emptied) before it may go.
    if (entity->_movedListedIn == this && _entitiesMoved != nullptr) {
      const int at = _entitiesMoved->find(entity);
      if (at >= 0) _entitiesMoved->setAt(at, nullptr);
      entity->_movedListedIn = nullptr;
    }
  }
  if (queue == _entitiesToDeinitialize) queue->removeAll();
}

// The whole sub-level goes at once: the membership and the re-enable list
// are emptied in one step each, and every entity is taken out of the
// spatial index and its tag and deinitialised in the order one removal at
// a time would give (the last entity first, each after its children),
// without a search of the list per entity. Entities queued before are
// finished first; entities added meanwhile (by scripts of the ones
// leaving) go the same way.
void SubLevel::removeAllEntitiesNow() {
  finishRemovals();
  while (_entities->getCount() > 0) {
    const int count = _entities->getCount();
    std::vector<Entity*> members(static_cast<size_t>(count));
    std::unordered_set<const Entity*> listed;
    listed.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      members[static_cast<size_t>(i)] = _entities->getAt(i);
      Core::kwObjectAddRef(members[static_cast<size_t>(i)]);
      listed.insert(members[static_cast<size_t>(i)]);
    }
    std::vector<Entity*> order;
    order.reserve(members.size());
    EntityPath path;
    auto visit = [&](auto& self, Entity* entity) -> void {
      if (entity == nullptr || path.contains(entity)) return;
      EntityPath::Step step(path, entity);
      for (int i = entity->getNumChildren() - 1; i >= 0; --i) self(self, entity->getChild(i));
      if (listed.erase(entity) != 0) order.push_back(entity);
    };
    for (size_t i = members.size(); i-- > 0;) visit(visit, members[i]);
    if (_level != nullptr && _level->_query != nullptr) {
      for (Entity* entity : order) _level->_query->removeEntity(entity);
    }
    _entities->removeAll();
    _entitiesToReenable->removeAll();
    ComponentHashTable::countChange();
    for (Entity* entity : order) {
      removeEntityFromTag(entity);
      entity->onRemovedFromSubLevel(_level, this);
    }
    // The moved list does not hold its entities: it lets go of them (the
    // ones its entities' removal moved among them) while they still live.
    forgetListed(this, _entitiesMoved, &Entity::_movedListedIn);
    if (_entitiesMoved != nullptr) _entitiesMoved->removeAll();
    for (Entity* entity : members) Core::kwObjectRelease(entity);
    finishRemovals();
  }
  // None of the sub-level's entities is left: those still waiting for the
  // next frame's flush (added in this frame) and the components waiting
  // for removal are let go now rather than at that frame, which may never
  // come (a level unloaded in its first frame would otherwise keep them,
  // and the objects of its files they hold, past the files' unloading).
  forgetListed(this, _entitiesToFlush, &Entity::_flushListedIn);
  if (_entitiesToFlush != nullptr) _entitiesToFlush->removeAll();
  if (_componentsToRemove != nullptr) _componentsToRemove->removeAll();
}



bool SubLevel::removeAllEntities() {
  if (isWalking()) {
    _deferred |= kDeferRemoveAll;
    return false;
  }
  removeAllEntitiesNow();
  return true;
}

void SubLevel::spawnMasters() {
  EntityList* masters = _masterEntities->safeGet();
  for (int i = 0; masters != nullptr && i < masters->getCount(); ++i) {
    Entity* master = masters->getAt(i);
    if (master->getParent() == nullptr) spawn(master);
  }
  Core::kwObjectRelease(masters);
}

bool SubLevel::resetAllEntities() {
  if (isWalking()) {
    _deferred |= kDeferReset;
    return false;
  }
  removeAllEntitiesNow();
  spawnMasters();
  return true;
}

void SubLevel::runDeferred() {
  const unsigned deferred = _deferred;
  _deferred = 0;
  if ((deferred & kDeferUnload) != 0) {
    unload();
  } else if ((deferred & kDeferReset) != 0) {
    resetAllEntities();
  } else if ((deferred & kDeferRemoveAll) != 0) {
    removeAllEntities();
  }
}

EntityList* SubLevel::getAllEntities() const { return _entities->safeGet(); }

Entity* SubLevel::spawn(Entity* master) {
  if (master == nullptr) return nullptr;
  EntityPath path;
  return spawnPlaced(master, entityPosition(master), entityOrientation(master), entityScale(master), path);
}
Entity* SubLevel::spawn(Entity* master, const Math::kwVec3f& position) {
  if (master == nullptr) return nullptr;
  EntityPath path;
  return spawnPlaced(master, position, entityOrientation(master), entityScale(master), path);
}
Entity* SubLevel::spawn(Entity* master, const Math::kwVec3f& position, const Math::kwVec3f& rotationAngles) {
  if (master == nullptr) return nullptr;
  EntityPath path;
  return spawnPlaced(master, position, orientationOfAngles(rotationAngles), entityScale(master), path);
}
Entity* SubLevel::spawn(Entity* master, const Math::kwVec3f& position, const Math::kwVec3f& rotationAngles,
                        const Math::kwVec3f& scale) {
  if (master == nullptr) return nullptr;
  EntityPath path;
  return spawnPlaced(master, position, orientationOfAngles(rotationAngles), scale, path);
}

Entity* SubLevel::spawnPlaced(Entity* master, const Math::kwVec3f& position, const Math::kwQuaternionf& orientation,
                              const Math::kwVec3f& scale, EntityPath& path) {
  // A child link back to a master being spawned (a damaged file) ends there.
  if (master == nullptr || path.contains(master)) return nullptr;
  EntityPath::Step step(path, master);
  if (path.spawned != nullptr) path.spawned->push_back(master);
  Entity* clone = cloneWithoutChildren(master);  // one reference for us
  if (clone == nullptr) return nullptr;
  if (TransformComponent* transform = clone->_transformComponent; transform != nullptr) {
    transform->setPosition(position, TES_PARENT);
    transform->setOrientation(orientation, TES_PARENT);
    transform->setScale(scale, TES_PARENT);
  }
  addEntity(clone);
  for (int i = 0; i < master->getNumChildren(); ++i) {
    Entity* childMaster = master->getChild(i);
    if (childMaster == nullptr) continue;
    Entity* child = spawnPlaced(childMaster, entityPosition(childMaster), entityOrientation(childMaster),
                                entityScale(childMaster), path);
    if (child != nullptr) clone->addChild(child, false);
  }
  Core::kwObjectRelease(clone);  // the sub-level holds it (or nothing does)
  return clone;
}

Entity* SubLevel::spawnArchetype(const char* name) {
  Entity* master = findArchetype(name);
  return master != nullptr ? spawn(master) : nullptr;
}
Entity* SubLevel::spawnArchetype(const char* name, const Math::kwVec3f& position) {
  Entity* master = findArchetype(name);
  return master != nullptr ? spawn(master, position) : nullptr;
}
Entity* SubLevel::spawnArchetype(const char* name, const Math::kwVec3f& position, const Math::kwVec3f& rotationAngles) {
  Entity* master = findArchetype(name);
  return master != nullptr ? spawn(master, position, rotationAngles) : nullptr;
}
Entity* SubLevel::spawnArchetype(const char* name, const Math::kwVec3f& position, const Math::kwVec3f& rotationAngles,
                                 const Math::kwVec3f& scale) {
  Entity* master = findArchetype(name);
  return master != nullptr ? spawn(master, position, rotationAngles, scale) : nullptr;
}

void SubLevel::findEntitiesWithComponent(Core::kwMetaObject* meta, EntityList* out) const {
  if (meta == nullptr || out == nullptr) return;
  AddEntityWithComponent visitor{out, meta};
  _entities->safeForEach(visitor);
}

EntityList* SubLevel::findEntitiesWithComponent(Core::kwMetaObject* meta) const {
  EntityList* out = EntityList::create(subLevelTemporaryPool());
  findEntitiesWithComponent(meta, out);
  return out;
}

void SubLevel::findEntitiesWithComponents(const Core::kwObjectList* metas, EntityList* out) const {
  if (metas == nullptr || out == nullptr) return;
  AddEntityWithComponents visitor{out, metas};
  _entities->safeForEach(visitor);
}

EntityList* SubLevel::findEntitiesWithComponents(const Core::kwObjectList* metas) const {
  EntityList* out = EntityList::create(subLevelTemporaryPool());
  findEntitiesWithComponents(metas, out);
  return out;
}

EntityList* SubLevel::tagList(const char* name) const {
  if (name == nullptr) return nullptr;
  return _entitiesByTag != nullptr ? _entitiesByTag->find(Core::kwStringRef(name)) : nullptr;
}

void SubLevel::addEntityToTag(Entity* entity) {
  const Core::kwStringRef key = tagKeyOf(entity);
  if (key.isEmpty() || _entitiesByTag == nullptr) return;
  EntityList* list = _entitiesByTag->find(key);
  if (list == nullptr) {
    list = EntityList::create(getMemoryPool());
    if (list == nullptr) return;
    _entitiesByTag->put(key, list);
    Core::kwObjectRelease(list);  // the table holds it
  }
  list->append(entity);
}

void SubLevel::removeEntityFromTag(Entity* entity) {
  if (_entitiesByTag == nullptr) return;
  if (EntityList* list = _entitiesByTag->find(tagKeyOf(entity)); list != nullptr) list->safeRemove(entity);
}

void SubLevel::findEntitiesWithTag(const char* name, EntityList* out) const {
  if (out == nullptr) return;
  if (EntityList* list = tagList(name); list != nullptr) out->concatenate(list);
}

EntityList* SubLevel::findEntitiesWithTag(const char* name) const {
  if (EntityList* list = tagList(name); list != nullptr) return list;
  return EntityList::create(subLevelTemporaryPool());
}

bool SubLevel::isOwnTagList(const EntityList* list) const {
  return list != nullptr && _entitiesByTag != nullptr && _entitiesByTag->holds(list);
}

Entity* SubLevel::findEntityWithTag(const char* name) const {
  EntityList* list = tagList(name);
  return list != nullptr && list->getCount() > 0 ? list->getAt(0) : nullptr;
}

Entity* SubLevel::findEntityWithName(const char* name) const {
  if (name == nullptr) return nullptr;
  GetEntityWithName visitor{Core::kwStringRef(name), nullptr};
  _entities->safeForEach(visitor);
  return visitor._result;
}

void SubLevel::printEntities(bool verbose) const {
  EntityList* copy = _entities->safeGet();
  for (int i = 0; copy != nullptr && i < copy->getCount(); ++i) {
    Entity* entity = copy->getAt(i);
    if (entity->getParent() == nullptr) entity->printTree(0, verbose);
  }
  Core::kwObjectRelease(copy);
}

void SubLevel::killContainedEffects() {
  if (_level == nullptr || (_level->_vfxWorld == nullptr && _level->_vfxScreen == nullptr)) return;
  auto kill = [this](Core::kwObjectDirectory* directory) {
    if (directory->_loadCount > 1) return;
    if (_level->_vfxWorld != nullptr) _level->_vfxWorld->releaseEffectsOfDirectory(directory);
    if (_level->_vfxScreen != nullptr) _level->_vfxScreen->releaseEffectsOfDirectory(directory);
  };
  for (int i = 0; i < _objectDirectoryList->getCount(); ++i) {
    Core::kwObjectDirectory* directory = _objectDirectoryList->getAt(i);
    if (directory->_loadCount > 1) continue;  // shared: its effects stay
    kill(directory);
    Core::kwObjectRefVector<Core::kwObjectDirectory> dependencies;
    directory->collectDependencies(dependencies);
    for (int d = 0; d < dependencies.getCount(); ++d) kill(dependencies[d]);
    dependencies.releaseAll();
  }
}

// Every component of the entity under a guarded walk of its table, in slot
// order; components removed meanwhile stay alive until the walk ends.
template <class Op>
void SubLevel::walkComponents(bool includeStatic, Op op) {
  PendingEntityInfo* walk = _entities->beginIterating();
  for (int i = 0; i < _entities->getCount(); ++i) {
    Entity* entity = _entities->getAt(i);
    if (!includeStatic && isEntityStatic(entity) && !entityCanUpdate(entity)) continue;
    forEachComponentGuarded(entity, [&](Component* component) {
      if (!isComponentPending(component)) op(component);
    });
  }
  _entities->finishIterating(walk);
  _componentsToRemove->removeAll();
  runDeferred();
}

void SubLevel::onRun() {
  walkComponents(false, [](Component* component) { component->onRun(); });
}
void SubLevel::onEdit() {
  walkComponents(false, [](Component* component) { component->onEdit(); });
}
void SubLevel::onPreAssetUpdate(const char* path) {
  walkComponents(true, [path](Component* component) { component->onPreAssetUpdate(path); });
}
void SubLevel::onPostAssetUpdate(const char* path) {
  walkComponents(true, [path](Component* component) { component->onPostAssetUpdate(path); });
}

void SubLevel::rebuildUpdateList() {
  _updateEntities.clear();
  _updateSettled.clear();
  _updateKinds.clear();
  _updateComponents.clear();
  const int count = _entities->getCount();
  _updateEntities.reserve(static_cast<size_t>(count));
  _updateSettled.reserve(static_cast<size_t>(count) + kPrefetchAhead);
  _updateComponents.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Entity* entity = _entities->getAt(i);
    ComponentHashTable* table = entity != nullptr ? entity->_components : nullptr;
    UpdateEntity entry{entity, table, static_cast<uint32_t>(_updateComponents.size()), 0};
    for (int slot = 0; table != nullptr && slot < table->getCapacity(); ++slot) {
      if (Component* component = table->componentAt(slot)) _updateComponents.push_back(component);
    }
    if (_updateComponents.size() == entry.first) _updateComponents.push_back(nullptr);
    entry.span = static_cast<uint32_t>(_updateComponents.size()) - entry.first;
    _updateEntities.push_back(entry);
    _updateSettled.push_back(SettledEntity{entry.span == 1 ? _updateComponents[entry.first] : nullptr, nullptr});
    if (entity != nullptr) entity->_frameListIndex = static_cast<uint32_t>(i);
  }
  _updateSettled.insert(_updateSettled.end(), kPrefetchAhead, SettledEntity{nullptr, nullptr});
  _updateKinds.assign(static_cast<size_t>(count), kUpdateLook);
  _updateEntityList = _entities;
  _updateGeneration = ComponentHashTable::getGeneration();
  _updateListValid = true;
}

void SubLevel::resetUpdateKinds() {
  std::fill(_updateKinds.begin(), _updateKinds.end(), kUpdateLook);
  for (SettledEntity& settled : _updateSettled) settled.table = nullptr;
}

void SubLevel::setUpdateKind(size_t index, uint8_t kind) {
  _updateKinds[index] = kind;
  _updateSettled[index].table = kind == kUpdateRunOne ? _updateEntities[index].table : nullptr;
}

void SubLevel::entityStateChanged(Entity* entity) {
  if (!_updateListValid || entity == nullptr) return;
  const uint32_t index = entity->_frameListIndex;
  if (index < _updateEntities.size() && _updateEntities[index].entity == entity) setUpdateKind(index, kUpdateLook);
}

bool SubLevel::updateListUsable() {
  if (_updateListValid && _updateGeneration == ComponentHashTable::getGeneration() && _updateEntityList == _entities &&
      _updateEntities.size() == static_cast<size_t>(_entities->getCount())) {
    return true;
  }
  if (_updateListWait > 0) {
    --_updateListWait;
    return false;
  }
  rebuildUpdateList();
  return true;
}

namespace {

// Whether a frame walk is in progress: a sub-level updated from inside one
// goes through its tables.
bool gFrameWalking = false;

bool tableHolds(const ComponentHashTable* table, const Component* component) {
  for (int slot = 0; slot < table->getCapacity(); ++slot) {
    if (table->componentAt(slot) == component) return true;
  }
  return false;
}

// A component that, on an entity that stays on screen, takes nothing but
// its onUpdate this frame: due every frame, `_enabled`, valid, not
// pending, started. The flag byte, `_enabled` and the schedule stand side
// by side on the line the call reads first: one load, one test.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kStateOffset = offsetof(Component, _flags);
static_assert(offsetof(Component, _enabled) == kStateOffset + 1 && offsetof(Component, _balancerData) == kStateOffset + 2,
              "the settled test reads the flag byte, `_enabled` and the schedule as one word");
static_assert(sizeof(ComponentUpdateBalancerData) == 2 && offsetof(ComponentUpdateBalancerData, _frequencyMask) == 0,
              "the schedule's first byte is its frequency mask");
#pragma GCC diagnostic pop
constexpr uint32_t kStateTested =
    (kComponentCreated | kComponentInitialized | kComponentPending | kComponentStarted) | 0xFFu << 8 | 0xFFu << 16;
constexpr uint32_t kStateWanted = (kComponentCreated | kComponentInitialized | kComponentStarted) | 1u << 8;
bool takesPlainUpdate(const Component* c) {
  uint32_t state;
  std::memcpy(&state, reinterpret_cast<const unsigned char*>(c) + kStateOffset, sizeof state);
  if constexpr (std::endian::native == std::endian::big) state = __builtin_bswap32(state);
  return (state & kStateTested) == kStateWanted;
}

// Calls the onUpdate of each settled entity from `entity` on (one whose
// entry names its table) that has a component that takes nothing else this
// frame, each under the frame walk of its table, until one does not or a
// table changes; the count of entities it went past. The entries end in one
// that is not settled, and a flag change made by a call clears the changed
// entity's table in place, so the entry read at each entity's turn ends the
// run where it must. Kept apart from the rest of the frame walk so that its
// few values stay in registers, and with its one call made as written (g++
// would otherwise test for the base's empty update first and move the call
// out of the loop).
#if defined(__GNUC__) && !defined(__clang__)
#define KW_SETTLED_WALK [[gnu::noinline, gnu::optimize("no-devirtualize-speculatively")]]
#else
#define KW_SETTLED_WALK [[gnu::noinline]]
#endif
template <class Entry>
KW_SETTLED_WALK int callSettled(const Entry* entity, float step) {
  // The caller has seen the generation as the list has it.
  const uint64_t generation = ComponentHashTable::getGeneration();
  const Entry* const start = entity;
  for (ComponentHashTable* table; (table = entity->table) != nullptr; ++entity) {
    // The component lines are what the walk waits for when the level is
    // larger than the caches: asked for some entities ahead (the entries
    // end in as many empty ones).
    __builtin_prefetch(entity[kPrefetchAhead].component);
    Component* component = entity->component;
    if (!takesPlainUpdate(component)) break;
    ComponentHashTable::switchFrameWalk(table);
    component->onUpdate(step);
    // (A change recorded for the walk's table, or made to it, moves the
    // generation too: one test for all.) A table changed by the call ends
    // the walk of its table and the run; the list is left for the tables.
    if (ComponentHashTable::getGeneration() != generation) {
      ++entity;
      break;
    }
  }
  ComponentHashTable::endFrameWalk();
  return static_cast<int>(entity - start);
}

}  // namespace

void SubLevel::onUpdate(float step, ELiveEditState state) {
  if (_entities == nullptr) return;
  Held<SubLevel> self(this);
  PendingEntityInfo* walk = _entities->beginIterating();
  if (_entitiesToFlush->getCount() > 0) {
    EntityList* fresh = EntityList::create(getMemoryPool());
    if (fresh != nullptr) {
      EntityList* flush = _entitiesToFlush;
      _entitiesToFlush = fresh;
      forgetListed(this, flush, &Entity::_flushListedIn);
      for (int i = 0; i < flush->getCount(); ++i) flush->getAt(i)->flushPendingComponents();
      Core::kwObjectRelease(flush);
    }
  }
  const bool levelOffScreen = _level != nullptr && _level->_updateOffScreenEntities;
  const bool allOffScreen = _updateOffScreen || levelOffScreen;
  const ComponentUpdateBalancer& balancer = *ComponentUpdateBalancer::getInstance();
  const bool nested = gFrameWalking;
  bool listed = !nested && updateListUsable();
  const bool madeListed = listed;
  if (listed && allOffScreen != _updateKindsOffScreen) {
    resetUpdateKinds();
    _updateKindsOffScreen = allOffScreen;
  }
  gFrameWalking = true;

  // One component's calls of the frame, given the entity's screen state.
  auto update = [&](Component* component, Entity* entity, bool offScreen, bool entered, bool exited) {
    if (!componentTakesPart(balancer, component)) return;
    if (state == LES_Edit) {
      component->onSystemUpdate(step);
      return;
    }
    if (state != LES_Run) return;
    if ((component->_flags & kComponentStarted) == 0) {
      component->onStart();
      component->setFlag(kComponentStarted, true);
    }
    if (entered) {
      component->onScreenEnter();
    } else if (exited) {
      component->onScreenExit();
    }
    if (offScreen || component->getUpdateOffScreen() || entityOnScreen(entity)) component->onUpdate(step);
  };

  // The listed components of one entity, the table counting as walked
  // meanwhile; one changed past the safe operations has each remaining
  // component checked against it.
  auto updateListed = [&](Entity* entity, const UpdateEntity& entry, bool offScreen, bool entered, bool exited) {
    ComponentHashTable* table = entry.table;
    Component* const* components = _updateComponents.data() + entry.first;
    ComponentHashTable::beginFrameWalk(table);
    for (uint32_t k = 0; k < entry.span; ++k) {
      Component* component = components[k];
      if (component == nullptr) continue;
      if (ComponentHashTable::frameWalkTableChanged() &&
          (table == nullptr || entity->_components != table || !tableHolds(table, component))) {
        continue;
      }
      update(component, entity, offScreen, entered, exited);
    }
    ComponentHashTable::endFrameWalk();
  };

  // The whole of one entity's frame: its screen state, then its components
  // (from the list when `entry` is set, else through its table).
  auto visit = [&](Entity* entity, const UpdateEntity* entry) {
    const bool isStatic = isEntityStatic(entity);
    if (isStatic && !entityCanUpdate(entity)) return;
    const bool offScreen = allOffScreen || entityUpdatesOffScreen(entity);
    const bool visible = offScreen || entityOnScreenThisFrame(entity);
    bool entered = false;
    bool exited = false;
    if (entityOnScreen(entity) && !visible) {
      entity->setRuntimeFlag(kEntityIsOnScreen, false);
      exited = true;
    } else if (!entityOnScreen(entity) && visible) {
      entity->setRuntimeFlag(kEntityIsOnScreen, true);
      entered = true;
    }
    // Written only when set: the entity's line stays clean in most frames.
    if (entityOnScreenThisFrame(entity)) entity->setRuntimeFlag(kEntityIsOnScreenThisFrame, false);
    if (isEntityEnabled(entity)) {
      if (entry != nullptr) {
        updateListed(entity, *entry, offScreen, entered, exited);
      } else {
        forEachComponentGuarded(entity,
                                [&](Component* component) { update(component, entity, offScreen, entered, exited); });
      }
    }
    if (isStatic) entity->setRuntimeFlag(kEntityCanUpdate, false);
  };

  // What the next frame needs of the entity, from its flags as this frame
  // leaves them.
  auto kindOf = [&](const Entity* entity, const UpdateEntity& entry) -> uint8_t {
    if (isEntityStatic(entity)) return entityCanUpdate(entity) ? kUpdateLook : kUpdatePass;
    const bool offScreen = allOffScreen || entityUpdatesOffScreen(entity);
    if (!offScreen || !entityOnScreen(entity) || entityOnScreenThisFrame(entity)) return kUpdateLook;
    if (!isEntityEnabled(entity)) return kUpdatePass;
    if (entry.span != 1) return kUpdateRun;
    // (No component at all: nothing to call.)
    return _updateComponents[entry.first] != nullptr ? kUpdateRunOne : kUpdatePass;
  };

  const int count = _entities->getCount();
  int i = 0;
  if (listed) {
    // The list answers for the entities while no table has changed since
    // it was made (an entity that joins or leaves a sub-level counts as a
    // change, as does a table made, loaded or released: a listed entity
    // stands for itself and its table); the rest go through the tables
    // once one has.
    const uint8_t* kinds = _updateKinds.data();
    Component* const* components = _updateComponents.data();
    const SettledEntity* settled = _updateSettled.data();
    uint32_t slot = 0;
    while (i < count) {
      if (_updateGeneration != ComponentHashTable::getGeneration()) {
        listed = false;
        _updateListValid = false;
        break;
      }
      const uint8_t kind = kinds[i];
      if (kind == kUpdateRunOne) {
        // Enabled entities that take updates and stay on screen, with one
        // component: their updates straight from the list, and
        // the full calls for a component whose state asks for more.
        if (state == LES_Run) {
          // (Each entity of the run has the one slot.)
          if (const int run = callSettled(settled + i, step); run > 0) {
            i += run;
            slot += static_cast<uint32_t>(run);
            continue;
          }
        }
        if (Component* component = components[slot]) {
          ComponentHashTable::beginFrameWalk(_updateEntities[static_cast<size_t>(i)].table);
          update(component, _updateEntities[static_cast<size_t>(i)].entity, true, false, false);
          ComponentHashTable::endFrameWalk();
        }
        ++slot;
        ++i;
        continue;
      }
      const UpdateEntity& entry = _updateEntities[static_cast<size_t>(i)];
      Entity* entity = entry.entity;
      if (_entities->getAt(i) != entity) {
        listed = false;
        _updateListValid = false;
        break;
      }
      if (kind == kUpdateRun) {
        updateListed(entity, entry, true, false, false);
      } else if (kind == kUpdateLook) {
        visit(entity, &entry);
        // (A change made by the calls leaves the list, and the kinds,
        // unused.)
        if (_updateGeneration == ComponentHashTable::getGeneration()) {
          setUpdateKind(static_cast<size_t>(i), kindOf(entity, entry));
        }
      }
      slot += entry.span;
      ++i;
    }
  }
  for (; i < count; ++i) visit(_entities->getAt(i), nullptr);
  gFrameWalking = nested;
  if (madeListed) {
    // A list that went out of date within the frame waits a few frames
    // before the next one is made (levels that change every frame).
    if (_updateListValid && _updateGeneration == ComponentHashTable::getGeneration()) {
      _updateListBackoff = 0;
    } else {
      _updateListBackoff = static_cast<uint8_t>(_updateListBackoff == 0 ? 1 : std::min(64, _updateListBackoff * 2));
      _updateListWait = _updateListBackoff;
    }
  }
  if (_level != nullptr && _level->_query != nullptr && _level->_query->isActive()) {
    for (int k = 0; k < _entitiesMoved->getCount(); ++k) {
      if (Entity* moved = _entitiesMoved->getAt(k)) moved->updateWorldBounds();
    }
  }
  forgetListed(this, _entitiesMoved, &Entity::_movedListedIn);
  _entitiesMoved->removeAll();
  _entities->finishIterating(walk);
  _componentsToRemove->removeAll();
  finishRemovals();
  runDeferred();
}
