#include "components/physics/physics_system.h"

#include "components/component/component.h"
#include "framework/level/level.h"

KW_REGISTER_CLASS(ProbeResult, KW_FIELDS_ProbeResult)
KW_REGISTER_CLASS(ProbeResultList, KW_NO_FIELDS, Core::kwHolds<ProbeResult>{})
KW_REGISTER_CLASS(PhysicsSystem, KW_FIELDS_PhysicsSystem)

ProbeResult* PhysicsSystem::newResult() const { return ProbeResult::instantiateFromPool(getMemoryPool()); }

ProbeResult* PhysicsSystem::probeClosest(const Math::kwRay&) { return newResult(); }

ProbeResult* PhysicsSystem::probeClosest(const Math::kwVec3f&, const Math::kwVec3f&) { return newResult(); }

ProbeResultList* PhysicsSystem::probe(const Math::kwRay*) { return ProbeResultList::instantiateFromPool(nullptr); }

ProbeResultList* PhysicsSystem::probe(const Math::kwVec3f&, const Math::kwVec3f&) {
  return ProbeResultList::instantiateFromPool(nullptr);
}

ProbeResult* PhysicsSystem::closestConvexSweepTest(Component*, const Math::kwVec3f&, const Math::kwVec3f&, int) {
  return newResult();
}
