/*
 * Runs a level from creation to teardown: it builds the systems its parameters ask for, updates
 * them together with the sub-levels, and takes them down again. Entities live in the sub-levels,
 * so entity calls are passed on: adding and spawning go to the first sub-level, while searches and
 * removals go through the list. onUpdate does nothing until onCreate has run, and onDestroy ends
 * that state; _initialized marks it. Work on a sub-level can change the list being walked, so such
 * walks use a snapshot, either the shared _subLevelsToUpdate or a SubLevelCopy of their own.
 */
#include "framework/level/level.h"

#include <vector>

#include "components/component/transform_component.h"
#include "framework/app/project.h"
#include "framework/entity/entity.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_utils.h"
#include "framework/game/game.h"
#include "framework/memory/memory_system.h"
#include "framework/registration/typed_hash_table.h"
#include "core/runtime/text/report.h"

KW_REGISTER_CLASS(SubLevelList, KW_NO_FIELDS, Core::kwHolds<SubLevel>{})
KW_REGISTER_CLASS(Level, KW_FIELDS_Level)
KW_REGISTER_CLASS(kwStringRefLevelRefHashTable, KW_NO_FIELDS,
                  Core::kwClassStep{&kwTypedHashTableElements<kwStringRefLevelRefHashTable>})

bool kwStringRefLevelRefHashTable::insertFromMemory(const void* key, const void* value) {
  const auto* object = static_cast<const Core::kwObject*>(value);
  // A null value skips the type test and is left to the base class, as is a Level. Anything else
  // returns false before the base is reached, so the table stays as it was.
  if (object != nullptr && !object->isOfType(Level::getClassMetaSafe())) {
    Core::kwReportError("kwStringRefLevelRefHashTable: an entry holds a '%s', not a level; the entry is dropped.",
                        object->getTypeName());
    return false;
  }
  return kwStringRefLevelRefHashTableBase::insertFromMemory(key, value);
}

namespace {

// Short-lived objects come from here: the default parameters of onCreate and the entity lists that
// the searches return.
Core::kwMemoryPool* temporaryPool() { return Core::kwGetMemoryPool(kPoolIdPyrewellTemporary); }

// Replaces what the field held by a new system of the level.
template <class S>
S* makeSystem(S*& field, Level* level) {
  // The field takes over the reference that comes with the new system, so no further one is added.
  // Initialising is left to onCreate because the systems differ in what they need for it; _level
  // is already set by then.
  S* system = S::instantiateFromPool(level->getMemoryPool());
  Core::kwObjectRelease(field);
  field = system;
  if (system != nullptr) system->_level = level;
  return system;
}

// The sub-levels with a reference each, for walks that may change the list.
struct SubLevelCopy {
  explicit SubLevelCopy(const SubLevelList* list) {
    if (list == nullptr) return;
    for (int i = 0; i < list->getCount(); ++i) {
      SubLevel* subLevel = list->getAt(i);
      // This reference keeps a sub-level usable for the rest of the walk even if the level drops
      // it meanwhile. The destructor gives each one back.
      Core::kwObjectAddRef(subLevel);
      items.push_back(subLevel);
    }
  }
  ~SubLevelCopy() {
    for (SubLevel* subLevel : items) Core::kwObjectRelease(subLevel);
  }
  // A copied object would release the same references a second time in its destructor.
  SubLevelCopy(const SubLevelCopy&) = delete;
  SubLevelCopy& operator=(const SubLevelCopy&) = delete;
  std::vector<SubLevel*> items;
};

// The comparison ignores case, so "Arena" and "arena" name the same sub-level.
bool sameName(const Core::kwStringRef& a, const Core::kwStringRef& b) {
  return Core::kwStricmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

void Level::userRelease() {
  // Has to come first: it deinitialises the systems through the pointers that the lines below
  // clear. On a level that was never created it returns at once, and the releases still run.
  onDestroy();
  Core::kwObjectReleaseAndClear(_physics);
  Core::kwObjectReleaseAndClear(_cameraSystem);
  Core::kwObjectReleaseAndClear(_uI);
  Core::kwObjectReleaseAndClear(_vfxWorld);
  Core::kwObjectReleaseAndClear(_vfxScreen);
  Core::kwObjectReleaseAndClear(_aI);
  Core::kwObjectReleaseAndClear(_query);
  Core::kwObjectReleaseAndClear(_lightMappedModelSystem);
  Core::kwNamedObject::userRelease();
}

void Level::onCreate(LevelParamsComponent* params) {
  // A second call changes nothing until onDestroy has cleared the flag.
  if (_initialized) return;
  LevelParamsComponent* made = nullptr;
  // `made` is set only for parameters created here, so the release at the end never gives up a
  // reference that belongs to the caller.
  if (params == nullptr) params = made = LevelParamsComponent::instantiateFromPool(temporaryPool());
  if (params != nullptr) {
    if (params->_enablePhysicsSystem) makeSystem(_physics, this)->initialize();
    if (params->_enableCameraSystem) makeSystem(_cameraSystem, this)->initialize();
    if (params->_enableUiSystem) makeSystem(_uI, this)->initialize();
    if (params->_enableWorldVfx) {
      VfxSystem* vfx = makeSystem(_vfxWorld, this);
      // The world and screen effects are two objects of one class, told apart by this render class
      // and by their budgets. Both are given before or with the initialisation.
      vfx->_renderClass = Core::kwStringRef("vfx");
      vfx->initializeWithBudget(params->_worldVfxBudget);
    }
    if (params->_enableScreenVfx) {
      VfxSystem* vfx = makeSystem(_vfxScreen, this);
      vfx->_renderClass = Core::kwStringRef("hud");
      vfx->initializeWithBudget(params->_screenVfxBudget);
    }
    if (params->_enableAiSystem) makeSystem(_aI, this)->initialize();
    if (params->_enableLightMappedModelSystem) makeSystem(_lightMappedModelSystem, this)->initialize();
    if (params->_enableQuerySystem) {
      QuerySystem* query = makeSystem(_query, this);
      // A reference into the system, so the values below land in its own parameters before
      // initialize runs. They are filled in whether or not the voxel system is enabled; that
      // choice is passed to initialize on its own.
      Utils::kwVoxelSpaceParams& p = query->_params;
      p._min = params->_levelExtentsMinimum;
      p._max = params->_levelExtentsMaximum;
      p._dimensions = params->_voxelDimensions;
      p._numLevels = params->_voxelLevels;
      p._voxelItemPoolSize = params->_voxelItemPoolSize;
      p._allowVoxelItemPoolResize = params->_allowVoxelItemPoolResize;
      query->initialize(params->_enableVoxelSystem);
    }
  }
  Core::kwObjectRelease(made);
  _initialized = true;
}

void Level::onDestroy() {
  if (!_initialized) return;
  EntityList* all = getAllEntities();  // keeps the entities alive until the end
  // The array gives the order of deinitialising, with the query system last. The systems go down
  // while the sub-levels are still in the list, and only then is the list emptied. The system
  // objects stay referenced until userRelease, or until a later onCreate replaces them.
  GameSystem* systems[] = {_physics, _cameraSystem, _uI, _vfxWorld, _vfxScreen, _aI, _lightMappedModelSystem, _query};
  for (GameSystem* system : systems) {
    if (system != nullptr) system->deinitialize();
  }
  if (_subLevelList != nullptr) _subLevelList->removeAll();
  _initialized = false;
  Core::kwObjectRelease(all);
}

void Level::onUpdate(float step, ELiveEditState state) {
  if (!_initialized) return;
  // Pausing does not skip the update, it makes the step zero: with a step of 0.02 and a time scale
  // of 0.5 everything below gets 0.01, and 0 while paused.
  const float scaled = (_paused ? 0.0f : step) * _timeScale;
  // The world steps before the sub-levels update, except in the level's
  // first update: there the sub-levels make the loaded entities and their
  // bodies first, so that the first frame's time moves them (an empty
  // world stepped before them would carry that time into the next frame).
  const bool stepFirst = _updatedOnce;
  // Set only after its old value was copied to stepFirst, which the two physics calls test in
  // opposite ways, so the world steps exactly once per update.
  _updatedOnce = true;
  if (_physics != nullptr && stepFirst) _physics->update(scaled, state);
  if (!_updateOffScreenEntities) {
    // Asked before the sub-levels update, so that the choice of on-screen entities is made by the
    // time they run.
    if (LevelCallbacks* callbacks = findProjectLevelCallbacks()) callbacks->setOnScreenEntities(this);
  }
  if (_subLevelList != nullptr && _subLevelsToUpdate != nullptr) {
    // A sub-level created during this loop is appended to _subLevelList alone and gets its first
    // update in the next frame. While the snapshot has entries, walkSubLevels sees that a walk is
    // under way and makes its own copy.
    _subLevelsToUpdate->concatenate(_subLevelList);
    for (int i = 0; i < _subLevelsToUpdate->getCount(); ++i) {
      SubLevel* subLevel = _subLevelsToUpdate->getAt(i);
      // The flag is read when the sub-level's turn comes, so one that was switched off earlier in
      // the same loop is left out.
      if (subLevel->_enabled) subLevel->onUpdate(scaled, state);
    }
    // Must be emptied before the function ends: leftover entries would be visited again next
    // frame, and would make later walks look nested.
    _subLevelsToUpdate->removeAll();
  }
  if (_physics != nullptr && !stepFirst) _physics->update(scaled, state);
  // The remaining systems run after the sub-levels and the physics, so they work on this frame's
  // entities. The effects come last, and each effects system finishes its update before the next
  // one starts.
  if (_cameraSystem != nullptr) _cameraSystem->update(scaled, state);
  if (_uI != nullptr) _uI->update(scaled, state);
  if (_aI != nullptr) _aI->update(scaled, state);
  if (_lightMappedModelSystem != nullptr) _lightMappedModelSystem->update(scaled, state);
  if (_query != nullptr) _query->update(scaled, state);
  if (_vfxWorld != nullptr) {
    _vfxWorld->update(scaled, state);
    _vfxWorld->finishUpdate();
  }
  if (_vfxScreen != nullptr) {
    _vfxScreen->update(scaled, state);
    _vfxScreen->finishUpdate();
  }
}

// Calls op for every sub-level that is in the list when the walk starts. The outermost walk uses
// the shared list as its snapshot and empties it afterwards; clearInScope matters only there.
template <class Op>
void Level::walkSubLevels(Op op, bool clearInScope) {
  if (_subLevelList == nullptr || _subLevelsToUpdate == nullptr) return;
  // A walk inside a walk (a script reacting to a notification) takes its
  // own snapshot so that the outer one is not cleared under it.
  if (_subLevelsToUpdate->getCount() > 0) {
    SubLevelCopy copy(_subLevelList);
    for (SubLevel* subLevel : copy.items) op(subLevel);
    return;
  }
  _subLevelsToUpdate->concatenate(_subLevelList);
  for (int i = 0; i < _subLevelsToUpdate->getCount(); ++i) op(_subLevelsToUpdate->getAt(i));
  if (clearInScope) {
    // A sub-level that left the level during the walk may be held by the snapshot alone, so
    // emptying it can be what destroys the sub-level. Here that happens inside a LoadingScope, as
    // it does in unloadSubLevel.
    LoadingScope scope;
    _subLevelsToUpdate->removeAll();
  } else {
    _subLevelsToUpdate->removeAll();
  }
}

void Level::updateLoading() {
  walkSubLevels([](SubLevel* subLevel) { subLevel->updateLoading(); }, false);
}

bool Level::isLoading() const {
  if (_subLevelList == nullptr) return false;
  for (int i = 0; i < _subLevelList->getCount(); ++i) {
    if (_subLevelList->getAt(i)->isLoading()) return true;
  }
  return false;
}

void Level::applyEnabled() {
  SubLevelCopy copy(_subLevelList);
  // Each sub-level takes the level's own value, so one that was disabled separately is switched on
  // again when the level is enabled. Physics, camera, UI, AI and query are not told.
  for (SubLevel* subLevel : copy.items) subLevel->setEnabled(_enabled);
  if (_lightMappedModelSystem != nullptr) _lightMappedModelSystem->setVisible(_enabled);
  if (_vfxScreen != nullptr) _vfxScreen->setEnabled(_enabled);
  if (_vfxWorld != nullptr) _vfxWorld->setEnabled(_enabled);
}

SubLevel* Level::createSubLevel(const char* name) {
  const Core::kwStringRef clean = Game::getCleanName(name);
  // getSubLevel cleans the name itself, so it gets the raw one. A name already in use returns the
  // existing sub-level rather than a second one.
  if (SubLevel* found = getSubLevel(name); found != nullptr) return found;
  if (_subLevelList == nullptr) return nullptr;
  SubLevel* subLevel = SubLevel::instantiateFromPool(Core::kwGetMemoryPool(kPoolIdPyrewellPersistent));
  if (subLevel == nullptr) return nullptr;
  // Stored in its cleaned form because getSubLevel compares against cleaned names.
  subLevel->_name = clean;
  subLevel->_level = this;
  _subLevelList->append(subLevel);
  Core::kwObjectRelease(subLevel);  // the list holds it
  return subLevel;
}

SubLevel* Level::loadSubLevel(const char* fileName, const char* subLevelName, bool load) {
  // Checked before anything is created, so a missing file name leaves no empty sub-level behind.
  if (fileName == nullptr || fileName[0] == '\0') return nullptr;
  SubLevel* subLevel = createSubLevel(subLevelName);
  if (subLevel == nullptr) return nullptr;
  // Any result but 0 is a failure, and the sub-level is then taken out of the level. That also
  // holds for one that createSubLevel found instead of making.
  if (subLevel->load(fileName, load) != 0) {
    unloadSubLevel(subLevel);
    return nullptr;
  }
  return subLevel;
}

// Returns 0 once the sub-level is out, and 1 when it is null or not in this level's list. The
// scope covers the unloading as well as the final release.
int Level::unloadSubLevel(SubLevel* subLevel) {
  LoadingScope scope;
  const int at = subLevel != nullptr && _subLevelList != nullptr ? _subLevelList->find(subLevel) : -1;
  if (at < 0) return 1;
  // The list's reference may be the last, so this one keeps the object alive through unload and
  // the removal.
  Core::kwObjectAddRef(subLevel);
  subLevel->unload();
  // Looked up again because unload may have changed the list: if an earlier entry went, the
  // sub-level from position 2 is now at 1, and the old index would remove its neighbour.
  const int now = _subLevelList->find(subLevel);
  if (now >= 0) _subLevelList->remove(now);
  Core::kwObjectRelease(subLevel);
  return 0;
}

int Level::unloadSubLevel(const char* name) {
  SubLevel* subLevel = getSubLevel(name);
  return subLevel != nullptr ? unloadSubLevel(subLevel) : 1;
}

SubLevel* Level::getSubLevel(const char* name) const {
  if (_subLevelList == nullptr) return nullptr;
  const Core::kwStringRef clean = Game::getCleanName(name);
  for (int i = 0; i < _subLevelList->getCount(); ++i) {
    SubLevel* subLevel = _subLevelList->getAt(i);
    if (sameName(subLevel->_name, clean)) return subLevel;
  }
  return nullptr;
}

SubLevel* Level::getDefaultSubLevel() const {
  // The default is whichever sub-level stands first, so unloading that one makes the next in the
  // list the default for addEntity and the spawn calls.
  return _subLevelList != nullptr && _subLevelList->getCount() > 0 ? _subLevelList->getAt(0) : nullptr;
}

int Level::addEntity(Entity* entity) {
  SubLevel* subLevel = getDefaultSubLevel();
  // Without any sub-level the entity is not added and the result is 1; otherwise the sub-level's
  // own result is passed on.
  return subLevel != nullptr ? subLevel->addEntity(entity) : 1;
}

void Level::removeEntity(Entity* entity) {
  SubLevelCopy copy(_subLevelList);
  // The level keeps no record of which sub-level holds an entity, so it asks them all.
  for (SubLevel* subLevel : copy.items) subLevel->removeEntity(entity);
}

void Level::removeAllEntities() {
  // Removing entities can run code that adds others or changes the sub-levels, so passes repeat
  // until one leaves the same list with nothing in it.
  for (;;) {
    SubLevelCopy copy(_subLevelList);
    bool deferred = false;
    // `|=` does not short-circuit, so every sub-level is emptied even after one has reported a
    // deferred removal.
    for (SubLevel* subLevel : copy.items) deferred |= !subLevel->removeAllEntities();
    // A sub-level that is walking its entities finishes the removal when its
    // walk ends; going round again would wait for ever.
    if (deferred) return;
    const int count = _subLevelList != nullptr ? _subLevelList->getCount() : 0;
    // The list must still hold the same sub-levels in the same order, each without entities. If a
    // removal adds a third sub-level to two, 2 is compared with 3 and another pass follows. With
    // no sub-levels, 0 equals 0 and the loop ends after one pass.
    bool final = static_cast<int>(copy.items.size()) == count;
    for (int i = 0; final && i < count; ++i) {
      if (_subLevelList->getAt(i) != copy.items[i]) {
        final = false;
        break;
      }
      EntityList* all = copy.items[i]->getAllEntities();
      final = all == nullptr || all->getCount() == 0;
      Core::kwObjectRelease(all);
    }
    if (final) return;
  }
}

void Level::resetAllEntities() {
  SubLevelCopy copy(_subLevelList);
  for (SubLevel* subLevel : copy.items) subLevel->resetAllEntities();
}

EntityList* Level::getAllEntities() const {
  // The new list comes with a reference that the caller has to release, as onDestroy does. It is
  // empty when there are no sub-levels, and null only if it could not be created.
  EntityList* out = EntityList::create(temporaryPool());
  if (out == nullptr || _subLevelList == nullptr) return out;
  for (int i = 0; i < _subLevelList->getCount(); ++i) {
    EntityList* part = _subLevelList->getAt(i)->getAllEntities();
    if (part != nullptr) out->concatenate(part);
    Core::kwObjectRelease(part);
  }
  return out;
}

EntityList* Level::findEntitiesWithComponent(Core::kwMetaObject* meta) const {
  EntityList* out = EntityList::create(temporaryPool());
  // A null component type gives an empty list, not a null one. The sub-levels all add their
  // matches to the same list, in sub-level order.
  if (out == nullptr || meta == nullptr || _subLevelList == nullptr) return out;
  for (int i = 0; i < _subLevelList->getCount(); ++i) _subLevelList->getAt(i)->findEntitiesWithComponent(meta, out);
  return out;
}

EntityList* Level::findEntitiesWithComponents(const Core::kwObjectList* metas) const {
  EntityList* out = EntityList::create(temporaryPool());
  if (out == nullptr || metas == nullptr || _subLevelList == nullptr) return out;
  for (int i = 0; i < _subLevelList->getCount(); ++i) _subLevelList->getAt(i)->findEntitiesWithComponents(metas, out);
  return out;
}

EntityList* Level::findEntitiesWithTag(const char* name) const {
  // Only exactly one sub-level takes this path, which gathers nothing. With none or several the
  // caller gets a new list instead, so who owns the result depends on the number of sub-levels.
  if (_subLevelList != nullptr && _subLevelList->getCount() == 1) return _subLevelList->getAt(0)->findEntitiesWithTag(name);
  EntityList* out = EntityList::create(temporaryPool());
  if (out == nullptr || _subLevelList == nullptr) return out;
  for (int i = 0; i < _subLevelList->getCount(); ++i) _subLevelList->getAt(i)->findEntitiesWithTag(name, out);
  return out;
}

Entity* Level::findEntityWithTag(const char* name) const {
  if (_subLevelList == nullptr) return nullptr;
  for (int i = 0; i < _subLevelList->getCount(); ++i) {
    // The first match in list order wins, so the default sub-level is searched before the others.
    if (Entity* found = _subLevelList->getAt(i)->findEntityWithTag(name); found != nullptr) return found;
  }
  return nullptr;
}

Entity* Level::findEntityWithName(const char* name) const {
  if (_subLevelList == nullptr) return nullptr;
  for (int i = 0; i < _subLevelList->getCount(); ++i) {
    if (Entity* found = _subLevelList->getAt(i)->findEntityWithName(name); found != nullptr) return found;
  }
  return nullptr;
}

// All the spawn and spawnArchetype forms go to the default sub-level and return null when there is
// none. Each passes on just the values it was given, so what applies for a missing position,
// rotation or scale is settled in SubLevel.
Entity* Level::spawn(Entity* master) {
  SubLevel* s = getDefaultSubLevel();
  return s != nullptr ? s->spawn(master) : nullptr;
}
Entity* Level::spawn(Entity* master, const Math::kwVec3f& position) {
  SubLevel* s = getDefaultSubLevel();
  return s != nullptr ? s->spawn(master, position) : nullptr;
}
Entity* Level::spawn(Entity* master, const Math::kwVec3f& position, const Math::kwVec3f& rotationAngles) {
  SubLevel* s = getDefaultSubLevel();
  return s != nullptr ? s->spawn(master, position, rotationAngles) : nullptr;
}
Entity* Level::spawn(Entity* master, const Math::kwVec3f& position, const Math::kwVec3f& rotationAngles,
                     const Math::kwVec3f& scale) {
  SubLevel* s = getDefaultSubLevel();
  return s != nullptr ? s->spawn(master, position, rotationAngles, scale) : nullptr;
}
Entity* Level::spawnArchetype(const char* name) {
  SubLevel* s = getDefaultSubLevel();
  return s != nullptr ? s->spawnArchetype(name) : nullptr;
}
Entity* Level::spawnArchetype(const char* name, const Math::kwVec3f& position) {
  SubLevel* s = getDefaultSubLevel();
  return s != nullptr ? s->spawnArchetype(name, position) : nullptr;
}
Entity* Level::spawnArchetype(const char* name, const Math::kwVec3f& position, const Math::kwVec3f& rotationAngles) {
  SubLevel* s = getDefaultSubLevel();
  return s != nullptr ? s->spawnArchetype(name, position, rotationAngles) : nullptr;
}
Entity* Level::spawnArchetype(const char* name, const Math::kwVec3f& position, const Math::kwVec3f& rotationAngles,
                              const Math::kwVec3f& scale) {
  SubLevel* s = getDefaultSubLevel();
  return s != nullptr ? s->spawnArchetype(name, position, rotationAngles, scale) : nullptr;
}

void Level::printEntities(bool verbose) {
  SubLevelCopy copy(_subLevelList);
  for (SubLevel* subLevel : copy.items) subLevel->printEntities(verbose);
}

void Level::onRun() {
  walkSubLevels([](SubLevel* subLevel) { subLevel->onRun(); }, true);
}
void Level::onEdit() {
  walkSubLevels([](SubLevel* subLevel) { subLevel->onEdit(); }, true);
}
void Level::onPreAssetUpdate(const char* path) {
  walkSubLevels([path](SubLevel* subLevel) { subLevel->onPreAssetUpdate(path); }, true);
  // The sub-levels hear of the change first, then the light-mapped models drop the file.
  // onPostAssetUpdate is the other half, in the same order, and reports the file as loaded again.
  if (_lightMappedModelSystem != nullptr) _lightMappedModelSystem->onLevelFileUnloaded(path);
}
void Level::onPostAssetUpdate(const char* path) {
  walkSubLevels([path](SubLevel* subLevel) { subLevel->onPostAssetUpdate(path); }, true);
  if (_lightMappedModelSystem != nullptr) _lightMappedModelSystem->onLevelFileLoaded(path);
}
