/*
 * Spawns copies of an archetype entity through the level, on the first update, on a message or on
 * request. These ways all end in spawnEntityAt, whose counter also keeps the automatic spawn from
 * repeating.
 */
#include "components/spawner/spawner_component.h"

#include "framework/entity/entity.h"
#include "framework/level/level.h"

namespace {

// The cast is unchecked, so this must only be called with a SpawnEntityMessage.
void spawnMessageFunction(Core::kwObject* self, Core::kwObject* message) {
  static_cast<SpawnerComponent*>(self)->onSpawnEntityMessage(static_cast<SpawnEntityMessage*>(message));
}

void addSpawnerFunctions(Core::kwMetaObject* meta) {
  // Records and names pair up by position, and the null ends the names.
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&spawnMessageFunction)}};
  static const char* const names[] = {"onSpawnEntityMessage", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

KW_REGISTER_CLASS(SpawnEntityMessage, KW_NO_FIELDS)
KW_REGISTER_CLASS(SpawnerComponent, KW_FIELDS_SpawnerComponent, Core::kwClassStep{&addSpawnerFunctions})

Entity* SpawnerComponent::getArchetype() const {
  Core::kwObject* object = _spawnArchetype.getObject();
  return object != nullptr && object->isOfType(Entity::getClassMetaSafe()) ? static_cast<Entity*>(object) : nullptr;
}

void SpawnerComponent::spawnEntityAt(const Math::kwVec3f& position) {
  Entity* archetype = getArchetype();
  // Returns before counting, so an ST_CREATE spawner tries again each update until its archetype
  // resolves.
  if (archetype == nullptr) return;
  if (Level* level = getLevel()) level->spawn(archetype, position);
  ++_numItemsSpawend;
}

void SpawnerComponent::spawnEntity() {
  const Entity* own = getEntity();
  spawnEntityAt(own != nullptr ? own->getPosition(TES_WORLD) : Math::kwVec3f(0.0f, 0.0f, 0.0f));
}

void SpawnerComponent::onUpdate(float) {
  if (_spawnType == ST_CREATE && _numItemsSpawend == 0) spawnEntity();
}
