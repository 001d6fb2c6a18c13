#pragma once

#include <vector>

#include "components/physics/bodies/physics_bodies.h"
#include "components/physics/physics_system.h"
#include "math/vec3.h"

class Entity;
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

// The dynamic rigid bodies of the system's world and how many of them rest:
// their island is asleep (static and kinematic bodies are not counted).
struct PhysicsBodyCounts {
  int resting = 0;
  int bodies = 0;
};
PhysicsBodyCounts countRigidBodies(const PhysicsSystem& system);

// Every rigid body of the system's world (a rigid body component's), in the
// world's order: its entity, where that stands (world position, engine
// units), whether its island sleeps and its kind.
struct PhysicsBodyPlace {
  const Entity* entity = nullptr;
  Math::kwVec3f position{0.0f, 0.0f, 0.0f};
  bool asleep = false;
  CollisionType type = eCT_Dynamic;
};
std::vector<PhysicsBodyPlace> listRigidBodies(const PhysicsSystem& system);
// Collision messages delivered so far in the process.
long getCollisionMessagesDelivered();
