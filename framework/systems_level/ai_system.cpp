#include "framework/systems_level/ai_system.h"

#include "framework/level/level.h"

#include "components/navigation/navigation_mesh_info.h"

KW_REGISTER_CLASS(AISystem, KW_FIELDS_AISystem)
KW_REGISTER_CLASS(kwCollaborativeDiffusionMap, KW_FIELDS_kwCollaborativeDiffusionMap)

Math::kwVec3f AISystem::_polyPickExt(2.0f, 4.0f, 2.0f);

AISystem::AISystem(Core::kwMemoryPool* pool) : GameSystem(pool) {}
AISystem::~AISystem() = default;
void AISystem::userRelease() { GameSystem::userRelease(); }
void AISystem::initialize() { trace("initialize"); }
void AISystem::deinitialize() { trace("deinitialize"); }
void AISystem::update(float step, ELiveEditState) { trace("update", step); }
void AISystem::clearNavigationMesh() {}
uint32_t AISystem::setNavigationMesh(NavigationMeshInfo*) { return 0; }
void* AISystem::navigationAlloc(size_t, int) { return nullptr; }
void AISystem::navigationFree(void*) {}
uint16_t AISystem::getIncludeFlags() const { return 0; }
uint16_t AISystem::getExcludeFlags() const { return 0; }

void kwCollaborativeDiffusionMap::userRelease() {
  Core::kwObjectReleaseAndClear(_visualizationImage);
  Core::kwNamedObject::userRelease();
}
