#include "framework/systems_level/query_system.h"

#include "framework/level/level.h"

#include "framework/entity/entity.h"

KW_REGISTER_CLASS(EntityVoxelItemHashTable, KW_NO_FIELDS)
KW_REGISTER_CLASS(QuerySystem, KW_FIELDS_QuerySystem)

unsigned EntityVoxelKeyTraits::hash(Core::kwObject* const& key) {
  const auto address = reinterpret_cast<uintptr_t>(key);
  return Core::kwHashUInt32(static_cast<uint32_t>(address ^ (address >> 32)));
}
void EntityVoxelKeyTraits::invalidateKeys(Core::kwObject** keys, unsigned n) {
  for (unsigned i = 0; keys != nullptr && i < n; ++i) keys[i] = nullptr;
}
Utils::kwVoxelItem* EntityVoxelItemHashTable::find(Entity*) const { return nullptr; }
bool EntityVoxelItemHashTable::put(Entity*, Utils::kwVoxelItem*) { return false; }
void EntityVoxelItemHashTable::erase(Entity*) {}

void QuerySystem::userRelease() { GameSystem::userRelease(); }
void QuerySystem::deinitialize() { trace("deinitialize"); }
void QuerySystem::update(float step, ELiveEditState) { trace("update", step); }
void QuerySystem::initialize(bool) { trace("initialize"); }
void QuerySystem::clear() {}
Utils::kwVoxelItem* QuerySystem::addEntity(Entity*, const Math::kwVec4f&, const Math::kwVec4f&) { return nullptr; }
Utils::kwVoxelItem* QuerySystem::updateEntity(Entity*, const Math::kwVec4f&, const Math::kwVec4f&) { return nullptr; }
void QuerySystem::removeEntity(Entity*) {}
EntityList* QuerySystem::byArea(const Math::kwVec4f&, const Math::kwVec4f&) { return nullptr; }
EntityList* QuerySystem::byRadius(Entity*, float) { return nullptr; }
EntityList* QuerySystem::byRadius(const Math::kwVec3f&, float) { return nullptr; }
EntityList* QuerySystem::byRay(const Math::kwRay&) { return nullptr; }
Entity* QuerySystem::closestByArea(const Math::kwVec4f&, const Math::kwVec4f&) { return nullptr; }
Entity* QuerySystem::closestByRadius(Entity*, float) { return nullptr; }
Entity* QuerySystem::closestByRadius(const Math::kwVec3f&, float) { return nullptr; }
Entity* QuerySystem::closestByRay(const Math::kwRay&) { return nullptr; }
EntityList* QuerySystem::byTag(const char*) const { return nullptr; }
Entity* QuerySystem::firstByTag(const char*) const { return nullptr; }
Entity* QuerySystem::byName(const char*) const { return nullptr; }
const Math::kwAABox* QuerySystem::worldBoxOf(Entity*) { return nullptr; }
void QuerySystem::removeOther(Entity*) {}
EntityList* QuerySystem::newList() const { return nullptr; }
void EntityListAdder::operator()(Entity* entity) { list->append(entity); }
