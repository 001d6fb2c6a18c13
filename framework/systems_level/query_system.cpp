/*
 * Answers spatial queries on a level's entities from a voxel space and passes tag and name lookups
 * on to the level. `_entityToVoxelItemTable` leads from an entity to its voxel item; entities that
 * could not be placed wait in `_otherEntities`, with their list positions in `_otherIndex`, and
 * updateEntity() tries them again. The spatial part stays idle until initialize(bool) has built a
 * voxel space. byArea() and closestByArea() write their bounds into the shared `_testBox`, so one
 * must finish before another starts.
 */
#include "framework/systems_level/query_system.h"

#include "framework/level/level.h"

#include "components/input/input_services.h"
#include "components/physics/physics_system.h"
#include "framework/entity/entity.h"
#include "framework/level/sub_level.h"
#include "framework/systems/render_layer.h"

KW_REGISTER_CLASS(EntityVoxelItemHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(QuerySystem, KW_FIELDS_QuerySystem)

unsigned EntityVoxelKeyTraits::hash(Core::kwObject* const& key) {
  // Folds the upper 32 bits of the address into the lower ones before narrowing, so both halves
  // count. Address 0x0000000200000010 becomes 0x00000012.
  const auto address = reinterpret_cast<uintptr_t>(key);
  return Core::kwHashUInt32(static_cast<uint32_t>(address ^ (address >> 32)));
}
void EntityVoxelKeyTraits::invalidateKeys(Core::kwObject** keys, unsigned n) {
  // Null marks an unused key, which is why find(), put() and erase() turn a null entity away.
  for (unsigned i = 0; keys != nullptr && i < n; ++i) keys[i] = nullptr;
}
Utils::kwVoxelItem* EntityVoxelItemHashTable::find(Entity* entity) const {
  Core::kwObject* key = entity;
  Utils::kwVoxelItem* item = nullptr;
  // A table that has not been activated has capacity 0 and is answered here, before any lookup.
  if (key == nullptr || getCapacity() == 0) return nullptr;
  return lookup(key, item) ? item : nullptr;
}

// Activates the table on first use if nobody has done so. False means a null entity or a refused
// insert, and addEntity() then undoes its voxel insert.
bool EntityVoxelItemHashTable::put(Entity* entity, Utils::kwVoxelItem* item) {
  Core::kwObject* key = entity;
  if (key == nullptr) return false;
  if (getCapacity() == 0) activate(1);
  return insert(key, item, EntityVoxelKeyTraits::hash(key));
}

void EntityVoxelItemHashTable::erase(Entity* entity) {
  Core::kwObject* key = entity;
  if (key == nullptr || getCapacity() == 0) return;
  remove(key, EntityVoxelKeyTraits::hash(key));
}

namespace {

constexpr int kQueryListPoolId = 45;  // "PyrewellTemporary"

Math::kwVec4f corner(const Math::kwVec3f& v) { return Math::kwVec4f(v.x, v.y, v.z, 0.0f); }

// The square root is left out because the callers just compare distances, and squares keep the
// same order. Points (0,0,0) and (3,4,0) give 25.
float squaredDistance(const Math::kwVec3f& a, const Math::kwVec3f& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void EntityListAdder::operator()(Entity* entity) {
  if (list != nullptr) list->append(entity);
}

void QuerySystem::userRelease() {
  // The table's values point at items of the voxel space, so it is emptied and let go before the
  // space is. `_otherIndex` is cleared along with the list whose positions it holds.
  if (_entityToVoxelItemTable != nullptr) _entityToVoxelItemTable->clear();
  Core::kwObjectReleaseAndClear(_entityToVoxelItemTable);
  Core::kwObjectReleaseAndClear(_otherEntities);
  _otherIndex.clear();
  Core::kwObjectReleaseAndClear(_voxelSpace);
  Core::kwObjectReleaseAndClear(_testBox);
  Core::kwObjectReleaseAndClear(_testSphere);
  GameSystem::userRelease();
}

void QuerySystem::initialize(bool enable) {
  trace("initialize");
  // With a voxel space in place a further call changes nothing, so later edits to `_params` are
  // not picked up by it.
  if (!enable || _voxelSpace != nullptr) return;
  Utils::kwVoxelSpace* space = Utils::kwVoxelSpace::instantiateFromPool(getMemoryPool());
  if (space == nullptr) return;
  if (space->build(_params) != 0) {
    // Parameters the voxel space refuses leave the system inactive.
    Core::kwObjectRelease(space);
    return;
  }
  // Stored after build() has succeeded, so the other methods, which test this pointer, do not meet
  // a half-built space.
  _voxelSpace = space;
  if (_otherEntities == nullptr) _otherEntities = NonRefCountedEntityList::instantiateFromPool(getMemoryPool());
  if (_entityToVoxelItemTable == nullptr) {
    _entityToVoxelItemTable = EntityVoxelItemHashTable::instantiateFromPool(getMemoryPool());
    if (_entityToVoxelItemTable != nullptr) {
      // One slot per item of the pool, and at least one: a pool size of 0 gives 1, and 256 gives
      // 256.
      const unsigned capacity = _params._voxelItemPoolSize > 0 ? _params._voxelItemPoolSize : 1;
      _entityToVoxelItemTable->activate(capacity);
    }
  }
}

void QuerySystem::clear() {
  if (_voxelSpace == nullptr) return;
  // Emptied before clearItems(), so no entry is left pointing at an item that has gone.
  if (_entityToVoxelItemTable != nullptr) _entityToVoxelItemTable->clear();
  clearOthers();
  _voxelSpace->clearItems();
}

// Goes further than clear() by freeing the voxels too, after the items are out. The voxel space
// object itself is kept until userRelease().
void QuerySystem::deinitialize() {
  trace("deinitialize");
  if (_voxelSpace == nullptr) return;
  if (_entityToVoxelItemTable != nullptr) _entityToVoxelItemTable->clear();
  clearOthers();
  _voxelSpace->clearItems();
  _voxelSpace->freeVoxels();
}

// An entity that already has an item gets its bounds updated and no second item. Null means that
// the system is inactive, the entity is null, or the entity could not be placed and was passed to
// addOther().
Utils::kwVoxelItem* QuerySystem::addEntity(Entity* entity, const Math::kwVec4f& min, const Math::kwVec4f& max) {
  if (_voxelSpace == nullptr || entity == nullptr || _entityToVoxelItemTable == nullptr) return nullptr;
  if (Utils::kwVoxelItem* item = _entityToVoxelItemTable->find(entity)) {
    _voxelSpace->updateItem(item, min, max, 0);
    return item;
  }
  Utils::kwVoxelItem* item = _voxelSpace->insertItem(entity, min, max, 0);
  if (item == nullptr) {
    // Duplicates are refused: an entity waits in the list once.
    addOther(entity);
    return nullptr;
  }
  if (!_entityToVoxelItemTable->put(entity, item)) {
    // Takes the insert back: without a table entry, removeEntity() could not find this item again.
    _voxelSpace->removeItem(item);
    addOther(entity);
    return nullptr;
  }
  return item;
}

Utils::kwVoxelItem* QuerySystem::updateEntity(Entity* entity, const Math::kwVec4f& min, const Math::kwVec4f& max) {
  if (_voxelSpace == nullptr || entity == nullptr || _entityToVoxelItemTable == nullptr) return nullptr;
  if (Utils::kwVoxelItem* item = _entityToVoxelItemTable->find(entity)) {
    _voxelSpace->updateItem(item, min, max, 0);
    return item;
  }
  Utils::kwVoxelItem* item = addEntity(entity, min, max);
  // The entity may have been waiting since an earlier refusal, and now that it has an item it must
  // leave that list. If it was not waiting, this does nothing. After another refusal it keeps its
  // one place there.
  if (item != nullptr) removeOther(entity);
  return item;
}

void QuerySystem::removeEntity(Entity* entity) {
  if (_voxelSpace == nullptr || entity == nullptr) return;
  if (_entityToVoxelItemTable != nullptr) {
    if (Utils::kwVoxelItem* item = _entityToVoxelItemTable->find(entity)) {
      _voxelSpace->removeItem(item);
      _entityToVoxelItemTable->erase(entity);
      return;
    }
  }
  // Reached when the entity has no voxel item, so the waiting list is the remaining place to look.
  removeOther(entity);
}

void QuerySystem::addOther(Entity* entity) {
  if (_otherEntities == nullptr || _otherIndex.count(entity) != 0) return;
  const int at = _otherEntities->getCount();
  // The position is recorded when the append succeeds, which it reports as 0. `at` is the count
  // before the append and so the new entry's index.
  if (_otherEntities->append(entity) == 0) _otherIndex.emplace(entity, at);
}

// Removes in constant time by letting the last entry fill the gap. With A, B, C, D and B removed,
// `at` is 1 and `last` is 3, so D's index becomes 1 and the list ends as A, D, C. This relies on
// removeUnordered() moving the last entry, and the index has to be corrected before that call,
// while D can still be read at its old place.
void QuerySystem::removeOther(Entity* entity) {
  if (_otherEntities == nullptr) return;
  const auto found = _otherIndex.find(entity);
  if (found == _otherIndex.end()) return;
  const int at = found->second;
  _otherIndex.erase(found);
  const int last = _otherEntities->getCount() - 1;
  if (at < last) {
    if (auto* moved = _otherEntities->getAt<Entity>(last)) _otherIndex[moved] = at;
  }
  _otherEntities->removeUnordered(at);
}

void QuerySystem::clearOthers() {
  // List and index are emptied together, since an index left behind would point at positions that
  // no longer exist.
  if (_otherEntities != nullptr) _otherEntities->removeAll();
  _otherIndex.clear();
}

// Null when the entity, its bounds or its world box is missing. Callers must check, and the
// queries here skip such entities.
const Math::kwAABox* QuerySystem::worldBoxOf(Entity* entity) {
  if (entity == nullptr || entity->_bounds == nullptr) return nullptr;
  return entity->_bounds->_worldBounds;
}

EntityList* QuerySystem::newList() const { return EntityList::create(Core::kwGetMemoryPool(kQueryListPoolId)); }

EntityList* QuerySystem::byArea(const Math::kwVec4f& min, const Math::kwVec4f& max) {
  EntityList* list = newList();
  // An inactive system answers with an empty list; null means that no list could be created.
  if (list == nullptr || _voxelSpace == nullptr || _testBox == nullptr) return list;
  _testBox->_min = Math::kwVec3f(min.x, min.y, min.z);
  _testBox->_max = Math::kwVec3f(max.x, max.y, max.z);
  for (Utils::kwVoxelSpace::AreaIterator it(_voxelSpace, min, max); !it.atEnd(); ++it) {
    Entity* entity = static_cast<Entity*>(it.getObject());
    const Math::kwAABox* box = worldBoxOf(entity);
    // The iterator works by voxel, so it can offer entities that merely share a voxel with the
    // area. The box test keeps those whose world bounds really meet it.
    if (box != nullptr && Math::kwAABox::kwAABoxIntersectAABox(box, _testBox)) list->append(entity);
  }
  return list;
}

EntityList* QuerySystem::byRadius(Entity* entity, float radius) {
  if (entity == nullptr) return nullptr;
  return byRadius(entity->getPosition(TES_WORLD), radius);
}

EntityList* QuerySystem::byRadius(const Math::kwVec3f& point, float radius) {
  EntityList* list = newList();
  if (list == nullptr) return nullptr;
  EntityListAdder adder{list};
  forEachByRadius(point, radius, adder);
  return list;
}

EntityList* QuerySystem::byRay(const Math::kwRay& ray) {
  EntityList* list = newList();
  if (list == nullptr) return nullptr;
  EntityListAdder adder{list};
  forEachByRay(ray, adder);
  return list;
}

// Candidates must touch the area with their world box, but are ranked by their position's distance
// to the area's centre. For an area from (0,0,0) to (10,10,10) the centre is (5,5,5): an entity at
// (5,5,8) scores 9 and beats one at (1,5,5) with 16. On a tie the first one met stays.
Entity* QuerySystem::closestByArea(const Math::kwVec4f& min, const Math::kwVec4f& max) {
  if (_voxelSpace == nullptr || _testBox == nullptr) return nullptr;
  _testBox->_min = Math::kwVec3f(min.x, min.y, min.z);
  _testBox->_max = Math::kwVec3f(max.x, max.y, max.z);
  Math::kwVec3f centre;
  _testBox->getCenter(centre);
  Entity* best = nullptr;
  float bestDistance = FLT_MAX;
  for (Utils::kwVoxelSpace::AreaIterator it(_voxelSpace, min, max); !it.atEnd(); ++it) {
    Entity* entity = static_cast<Entity*>(it.getObject());
    const Math::kwAABox* box = worldBoxOf(entity);
    if (box == nullptr || !Math::kwAABox::kwAABoxIntersectAABox(box, _testBox)) continue;
    const float d = squaredDistance(centre, entity->getPosition(TES_WORLD));
    if (d < bestDistance) {
      bestDistance = d;
      best = entity;
    }
  }
  return best;
}

Entity* QuerySystem::closestByRadius(Entity* entity, float radius) {
  if (entity == nullptr) return nullptr;
  return closestByRadius(entity->getPosition(TES_WORLD), radius);
}

Entity* QuerySystem::closestByRadius(const Math::kwVec3f& point, float radius) {
  if (_voxelSpace == nullptr) return nullptr;
  Entity* best = nullptr;
  float bestDistance = FLT_MAX;
  // forEachByRadius() picks the entities; this callback just ranks them by squared distance from
  // the point to their position.
  auto keepNearest = [&](Entity* entity) {
    const float d = squaredDistance(point, entity->getPosition(TES_WORLD));
    if (d < bestDistance) {
      bestDistance = d;
      best = entity;
    }
  };
  forEachByRadius(point, radius, keepNearest);
  return best;
}

Entity* QuerySystem::closestByRay(const Math::kwRay& ray) {
  if (_voxelSpace == nullptr) return nullptr;
  const Math::kwVec4f start = corner(ray._pos);
  // The ray's far end is its start plus direction times length: from (1,0,0) along (0,0,1) with
  // length 20 it is (1,0,20).
  const Math::kwVec4f end = corner(Math::kwVec3f(ray._pos.x + ray._dir.x * ray._len, ray._pos.y + ray._dir.y * ray._len,
                                                 ray._pos.z + ray._dir.z * ray._len));
  Entity* best = nullptr;
  float bestDistance = FLT_MAX;
  // Walks all candidates without stopping at the first hit, because the order of voxels need not
  // be the order in which the ray meets the boxes.
  for (Utils::kwVoxelSpace::RayIterator it(_voxelSpace, start, end); !it.atEnd(); ++it) {
    Entity* entity = static_cast<Entity*>(it.getObject());
    const Math::kwAABox* box = worldBoxOf(entity);
    if (box == nullptr) continue;
    Math::kwVec4f point;
    float distance = 0.0f;
    // Positions get a w of 1 and the direction 0, the usual convention for points and vectors.
    const auto four = [](const Math::kwVec3f& v, float w) { return Math::kwVec4f(v.x, v.y, v.z, w); };
    if (!intersectRayBox(four(ray._pos, 1.0f), four(ray._dir, 0.0f), four(box->_min, 1.0f), four(box->_max, 1.0f),
                         point, distance)) {
      continue;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = entity;
    }
  }
  return best;
}

EntityList* QuerySystem::byTag(const char* tag) const {
  if (_level == nullptr) return nullptr;
  EntityList* list = _level->findEntitiesWithTag(tag);
  // A single sub-level may answer with its own list: the caller gets a
  // reference to it all the same.
  SubLevelList* subLevels = _level->_subLevelList;
  // The count is tested before getAt(0) is reached. The added reference lets the caller release
  // the result in the same way whether the list is new or the sub-level's own.
  if (list != nullptr && subLevels != nullptr && subLevels->getCount() == 1 &&
      subLevels->getAt(0)->isOwnTagList(list)) {
    Core::kwObjectAddRefNonNull(list);
  }
  return list;
}

Entity* QuerySystem::firstByTag(const char* tag) const {
  return _level != nullptr ? _level->findEntityWithTag(tag) : nullptr;
}

Entity* QuerySystem::byName(const char* name) const {
  return _level != nullptr ? _level->findEntityWithName(name) : nullptr;
}

void QuerySystem::update(float step, ELiveEditState) {
  trace("update", step);
  // The remaining work is debug drawing, done when `_showWireframes` is set: red for the voxel an
  // item lies in, green for the entity's world box.
  if (_voxelSpace == nullptr || !_showWireframes || _entityToVoxelItemTable == nullptr) return;
  RenderLayer& debug = getRenderLayer();
  const Math::kwVec4f red(1.0f, 0.0f, 0.0f, 1.0f);
  const Math::kwVec4f green(0.0f, 1.0f, 0.0f, 1.0f);
  EntityVoxelItemHashTable& table = *_entityToVoxelItemTable;
  for (int slot = 0; slot < table.slotCount(); ++slot) {
    // The loop runs over raw slots, used or not, so unused ones are skipped. Key and value of an
    // entry share the same slot number.
    if (!table.isValid(slot)) continue;
    Utils::kwVoxelItem* item = table.getValues()[slot];
    if (item == nullptr) continue;
    Math::kwVec4f min, max;
    _voxelSpace->getVoxelBounds(item->_voxelId, &min, &max);
    debug.addDebugBox(Math::kwVec3f(min.x, min.y, min.z), Math::kwVec3f(max.x, max.y, max.z), red);
    const Math::kwAABox* box = worldBoxOf(static_cast<Entity*>(table.getKeys()[slot]));
    if (box != nullptr) debug.addDebugBox(box->_min, box->_max, green);
  }
}
