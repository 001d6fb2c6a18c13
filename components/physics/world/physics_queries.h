#pragma once

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>

#include "components/physics/physics_system.h"

// The world's queries behind the physics system's probes and sweeps (the
// world layer forwards to them).

// Bullet's closest-hit ray callback that refuses one object.
class ClosestNotMeRayResultCallback : public btCollisionWorld::ClosestRayResultCallback {
 public:
  ClosestNotMeRayResultCallback(const btCollisionObject* me, const btVector3& from, const btVector3& to)
      : btCollisionWorld::ClosestRayResultCallback(from, to), _me(me) {}
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& rayResult, bool normalInWorldSpace) override;

 private:
  const btCollisionObject* _me;
};

// The closest hit of a convex sweep whose owner's physics type shares a bit
// with the mask. An object without an owning component always counts; an
// owner without an entity or properties counts as type 1.
class btClosestFilteredConvexResultCallback : public btCollisionWorld::ConvexResultCallback {
 public:
  explicit btClosestFilteredConvexResultCallback(uint32_t mask) : _mask(mask) {}
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& convexResult, bool normalInWorldSpace) override;

  uint32_t _mask;
  const btCollisionObject* m_hitCollisionObject = nullptr;
  btVector3 m_hitNormalWorld{0, 0, 0};
  btVector3 m_hitPointWorld{0, 0, 0};
};

void physicsRayClosest(PhysicsSystem& system, const Math::kwVec3f& from, const Math::kwVec3f& to,
                       const btCollisionObject* ignore, ProbeResult& out);
void physicsRayAll(PhysicsSystem& system, const Math::kwVec3f& from, const Math::kwVec3f& to, ProbeResultList& out);
void physicsSweepClosest(PhysicsSystem& system, Component* collider, const Math::kwVec3f& from,
                         const Math::kwVec3f& to, int mask, ProbeResult& out);
