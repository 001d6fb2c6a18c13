/*
 * Runs ray and sweep tests between two engine-space points and turns Bullet's hits into
 * ProbeResults. Each query converts its end points to physics units, lets Bullet report candidates
 * to a callback that decides which ones count, and has fillHit write the accepted ones. When a
 * single-hit query finds nothing or cannot run, it leaves `out` untouched, so the caller should
 * pass a result whose _hasHit is still false.
 */
#include "components/physics/world/physics_queries.h"

#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include "components/component/component.h"
#include "components/physics/colliders/collider_components.h"
#include "components/physics/physics_filters.h"
#include "components/physics/world/physics_interop.h"

namespace {

// Bullet's shape types above this one are not convex.
constexpr int kLastConvexShapeType = 19;

// For directions, which carry no unit: scaling a normal like a point would stretch it to a length
// of about 39.4 at the default scale.
Math::kwVec3f copyBack(const btVector3& v) { return Math::kwVec3f(v.x(), v.y(), v.z()); }

void fillHit(ProbeResult& out, const btCollisionObject* object, btScalar fraction, const btVector3& normal,
             const btVector3& point) {
  out._hasHit = true;
  // The cast relies on every collision object's user pointer being null or a Component.
  if (object != nullptr) out.setHitComponent(static_cast<Component*>(object->getUserPointer()));
  out._distance = float(fraction) / PhysicsInteropt::_scale;
  out._normal = copyBack(normal);
  out._worldPos = PhysicsInteropt::toEngineVector(point);
}

}  // namespace

btScalar ClosestNotMeRayResultCallback::addSingleResult(btCollisionWorld::LocalRayResult& rayResult,
                                                         bool normalInWorldSpace) {
  // Returning 1 keeps the full length of the ray open and the closest fraction unchanged, so an
  // object behind the skipped one can still be found.
  if (rayResult.m_collisionObject == _me) return 1.0f;
  return btCollisionWorld::ClosestRayResultCallback::addSingleResult(rayResult, normalInWorldSpace);
}

btScalar btClosestFilteredConvexResultCallback::addSingleResult(btCollisionWorld::LocalConvexResult& convexResult,
                                                                bool normalInWorldSpace) {
  const btCollisionObject* object = convexResult.m_hitCollisionObject;
  if (object != nullptr) {
    if (const auto* owner = static_cast<const Component*>(object->getUserPointer())) {
      const uint32_t type = static_cast<uint32_t>(getPhysicsTypeOf(owner->getEntity()));
      // The mask is matched against the type bits of the owner's entity: type 4 is skipped by mask
      // 3 and kept by mask 6. An object without an owner is not filtered and can be hit.
      if ((type & _mask) == 0) return 1.0f;
    }
  }
  // Stored without a comparison, because Bullet reports only hits that are no farther than the
  // closest fraction so far.
  m_closestHitFraction = convexResult.m_hitFraction;
  m_hitCollisionObject = object;
  if (normalInWorldSpace || object == nullptr) {
    m_hitNormalWorld = convexResult.m_hitNormalLocal;
  } else {
    // A local normal is turned by the object's rotation only; its position must not enter into a
    // direction.
    m_hitNormalWorld = object->getWorldTransform().getBasis() * convexResult.m_hitNormalLocal;
  }
  // Needs no turning: Bullet gives a sweep's hit point in world space despite the field's name.
  m_hitPointWorld = convexResult.m_hitPointLocal;
  return convexResult.m_hitFraction;
}

void physicsRayClosest(PhysicsSystem& system, const Math::kwVec3f& from, const Math::kwVec3f& to,
                       const btCollisionObject* ignore, ProbeResult& out) {
  if (system._physicsWorld == nullptr) return;
  const btVector3 a = PhysicsInteropt::toPhysicsVector(from);
  const btVector3 b = PhysicsInteropt::toPhysicsVector(to);
  if (a == b) return;  // Bullet has no answer for an empty segment
  ClosestNotMeRayResultCallback callback(ignore, a, b);
  system._physicsWorld->rayTest(a, b, callback);
  // Still null unless a hit was accepted, which makes it the test for a miss.
  if (callback.m_collisionObject == nullptr) return;
  fillHit(out, callback.m_collisionObject, callback.m_closestHitFraction, callback.m_hitNormalWorld,
          callback.m_hitPointWorld);
}

void physicsRayAll(PhysicsSystem& system, const Math::kwVec3f& from, const Math::kwVec3f& to, ProbeResultList& out) {
  if (system._physicsWorld == nullptr) return;
  const btVector3 a = PhysicsInteropt::toPhysicsVector(from);
  const btVector3 b = PhysicsInteropt::toPhysicsVector(to);
  if (a == b) return;
  btCollisionWorld::AllHitsRayResultCallback callback(a, b);
  system._physicsWorld->rayTest(a, b, callback);
  const int count = callback.m_hitFractions.size();
  // The hits are appended in the order Bullet reported them, which need not be by distance.
  for (int i = 0; i < count; ++i) {
    ProbeResult* hit = ProbeResult::instantiateFromPool(system.getMemoryPool());
    // A result that cannot be created is left out and the remaining hits are still added.
    if (hit == nullptr) continue;
    const btCollisionObject* object = i < callback.m_collisionObjects.size() ? callback.m_collisionObjects[i] : nullptr;
    const btVector3 normal = i < callback.m_hitNormalWorld.size() ? callback.m_hitNormalWorld[i] : btVector3(0, 0, 0);
    const btVector3 point = i < callback.m_hitPointWorld.size() ? callback.m_hitPointWorld[i] : btVector3(0, 0, 0);
    fillHit(*hit, object, callback.m_hitFractions[i], normal, point);
    out.append(hit);
    // Gives up the reference from the creation, leaving the list to hold the hit.
    Core::kwObjectRelease(hit);
  }
}

void physicsSweepClosest(PhysicsSystem& system, Component* collider, const Math::kwVec3f& from,
                         const Math::kwVec3f& to, int mask, ProbeResult& out) {
  if (system._physicsWorld == nullptr || collider == nullptr ||
      !collider->isOfType(ColliderComponent::getClassMetaSafe())) {
    return;
  }
  btCollisionShape* shape = static_cast<ColliderComponent*>(collider)->_collisionShape;
  // Bullet sweeps convex shapes only, and the cast to btConvexShape below depends on this test.
  if (shape == nullptr || shape->getShapeType() > kLastConvexShapeType || !shape->isConvex()) return;
  const btVector3 a = PhysicsInteropt::toPhysicsVector(from);
  const btVector3 b = PhysicsInteropt::toPhysicsVector(to);
  if (a == b) return;
  btTransform start;
  // The shape is swept without rotation at both ends; the orientation of the collider's entity
  // plays no part.
  start.setIdentity();
  start.setOrigin(a);
  btTransform end;
  end.setIdentity();
  end.setOrigin(b);
  btClosestFilteredConvexResultCallback callback(static_cast<uint32_t>(mask));
  system._physicsWorld->convexSweepTest(static_cast<btConvexShape*>(shape), start, end, callback, 0.0f);
  // The fraction starts at 1 and filtered hits leave it there, so 1 means that nothing was hit on
  // the way.
  if (callback.m_closestHitFraction >= 1.0f) return;
  fillHit(out, callback.m_hitCollisionObject, callback.m_closestHitFraction, callback.m_hitNormalWorld,
          callback.m_hitPointWorld);
}
