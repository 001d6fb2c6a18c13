#pragma once

#include "components/physics/physics_system.h"

class PhysicsDebugDraw;
class PyrewellCollisionDispatcher;

// The physics world on Bullet, installed into the framework by the program
// (and by tests): installPhysicsModule gives the framework's class list the
// physics classes, puts Bullet's allocations into the framework's persistent
// pool and makes this the physics systems' world layer. Call it before
// start-up, once.
void installPhysicsModule();

// The world layer alone (the module's classes are registered by name on
// first use either way).
PhysicsWorldLayer& getBulletPhysicsWorldLayer();

// The system's dispatcher and drawer with their own types (null without a
// world).
PyrewellCollisionDispatcher* getCollisionDispatcher(const PhysicsSystem& system);
PhysicsDebugDraw* getPhysicsDebugDraw(const PhysicsSystem& system);

// The rigid bodies of the system's world and how many of them rest: asleep,
// or moving slower than their sleeping thresholds.
struct PhysicsBodyCounts {
  int resting = 0;
  int bodies = 0;
};
PhysicsBodyCounts countRigidBodies(const PhysicsSystem& system);
// Collision messages delivered so far in the process.
long getCollisionMessagesDelivered();
