/*
 * Builds, steps and tears down a Bullet soft-rigid world for a PhysicsSystem, and carries the
 * system's add and remove calls into it. The Bullet objects hang on fields of the PhysicsSystem,
 * so the layer object keeps no state of its own. A frame goes through stepWorld, which runs the
 * fixed steps and then delivers the contacts the dispatcher collected. Additions of bodies and
 * objects first pass a check of the broadphase's handle budget, while removals, constraints and
 * actions go straight through. installPhysicsModule has to run first so that the framework knows
 * the layer and the classes.
 */
#include "components/physics/world/physics_world.h"

#include <cmath>
#include <new>
#include <utility>

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <LinearMath/btAlignedAllocator.h>

#include "components/physics/bodies/constraint_component.h"
#include "components/physics/bodies/physics_bodies.h"
#include "components/physics/bodies/physics_controller_component.h"
#include "components/physics/bodies/trigger_component.h"
#include "components/physics/bodies/rigid_body_bindings.h"
#include "components/physics/colliders/collider_bindings.h"
#include "components/physics/colliders/collider_components.h"
#include "components/physics/colliders/collision_shapes.h"
#include "components/physics/world/bullet_memory.h"
#include "components/physics/world/collision_dispatcher.h"
#include "framework/entity/entity.h"
#include "components/physics/world/collision_message.h"
#include "components/physics/world/physics_debug_draw.h"
#include "components/physics/world/physics_interop.h"
#include "components/physics/world/physics_queries.h"
#include "components/physics/world/probe_result_bindings.h"
#include "core/runtime/text/report.h"
#include "framework/app/project_budgets.h"
#include "framework/registration/framework_classes.h"

namespace {

// Bullet objects live in Bullet's own (hooked) allocations, whatever their
// class declares.
template <class T, class... Args>
T* makeBullet(Args&&... args) {
  // Called on each make so that the hooks are in place before the block is taken: destroyBullet
  // frees through the same hooks, and a block from another allocator must not reach them.
  installBulletAllocator();
  // Bullet's vector types may use SIMD loads, which need 16-byte alignment.
  void* memory = btAlignedAlloc(sizeof(T), 16);
  return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys through the virtual destructor of T's base and clears the field.
template <class T>
void destroyBullet(T*& object) {
  // Null is accepted, so destroyWorld may run on a system that never had a world, or twice.
  if (object == nullptr) return;
  object->~T();
  // The pointer has the field's type, not the made type, so that base must lie at the very start
  // of the object for the address to be the one allocated.
  btAlignedFree(object);
  object = nullptr;
}

// The handles of a world's broadphase: "Physics/@broadphaseHandleCount",
// from 16 to the 32-bit sweep's most (a setting past it is lowered to it).
constexpr int kMost16BitHandles = 32766;
// A setting of 5,000,000 becomes 2,000,000, one of 10 becomes 16, and 40,000 stays and selects the
// 32-bit sweep. The comparison is done in long long, before the cast, so a huge setting cannot
// wrap.
constexpr int kMostHandles = 2000000;
int broadphaseHandleBudget() {
  const long long setting = ProjectBudgets::value(ProjectBudgets::kBroadphaseHandles);
  return static_cast<int>(setting < 16 ? 16 : setting > kMostHandles ? kMostHandles : setting);
}

// The world, with the remainder of its clock in reach. A frame whose time
// falls short of a whole number of fixed steps by less than a thousandth of
// a step (the frame clock's rounding to microseconds: a 30th of a second is
// 33,333 of them, a hair under 8 steps of 1/240) takes that number of
// steps, not one fewer with the step carried into the next frame.
class PyrewellDynamicsWorld final : public btSoftRigidDynamicsWorld {
 public:
  using btSoftRigidDynamicsWorld::btSoftRigidDynamicsWorld;

  // Worked through with an empty clock, 0.033333 seconds and steps of 1/240: steps is 7.99992 and
  // whole is 8, so the gap of 0.00008 is under the limit and the clock is set to about 0.00000033
  // seconds, which brings the sum to 8 steps. With steps at 7.5 the gap is 0.5 and the clock is
  // left alone.
  int stepFrame(float seconds, int maxSubSteps, float fixedStep) {
    // Without sub-steps Bullet takes the frame as one variable step, so there is no count to
    // correct; a zero fixed step would also divide by zero below.
    if (maxSubSteps > 0 && fixedStep > 0.0f && seconds > 0.0f) {
      const double steps = (double(m_localTime) + double(seconds)) / double(fixedStep);
      const double whole = std::ceil(steps);
      if (whole - steps < 1e-3) {
        const int wanted = static_cast<int>(whole);
        float local = static_cast<float>(whole * double(fixedStep) - double(seconds));
        // Bullet adds and divides in single precision and truncates, so a sum rounded just under
        // the whole would lose a step. The loop tries that same calculation and moves the clock up
        // by one float at a time, at most eight times.
        for (int i = 0; i < 8 && static_cast<int>((local + seconds) / fixedStep) < wanted; ++i) {
          local = std::nextafter(local, 1.0f);
        }
        // The clock gains less than a thousandth of a step here, about 4 microseconds at 1/240,
        // apart from rounding.
        m_localTime = local;
      }
    }
    // Bullet drops the steps past maxSubSteps instead of carrying them over: with 8 due and a
    // limit of 4, the world runs 4 and the other 4 are lost.
    return stepSimulation(seconds, maxSubSteps, fixedStep);
  }
};

class BulletWorldLayer final : public PhysicsWorldLayer {
 public:
  // The order follows the constructors: the dispatcher needs the configuration, and the world
  // needs the dispatcher, broadphase, solver and configuration. Bullet only borrows these
  // pointers, so each is also kept in the system for destroyWorld to free. A second call with a
  // world standing does nothing.
  void buildWorld(PhysicsSystem& s) override {
    if (s._physicsWorld != nullptr) return;
    installBulletAllocator();
    btDefaultCollisionConstructionInfo info;
    // These are starting pool sizes, not limits: by default Bullet takes further manifolds and
    // algorithms from its allocator once a pool is full.
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    info.m_useEpaPenetrationAlgorithm = 1;
    auto* configuration = makeBullet<btDefaultCollisionConfiguration>(info);
    s._collisionConfiguration = configuration;
    auto* dispatcher = makeBullet<PyrewellCollisionDispatcher>(configuration);
    s._dispatcher = dispatcher;
    auto* worldInfo = makeBullet<btSoftBodyWorldInfo>();
    worldInfo->m_dispatcher = dispatcher;
    s._softBodyWorldInfo = worldInfo;
    // The sweep quantizes positions within these bounds when it is made, so a later change of the
    // fields does not reach a broadphase that already stands.
    const btVector3 low(s._worldAabbMin.x, s._worldAabbMin.y, s._worldAabbMin.z);
    const btVector3 high(s._worldAabbMax.x, s._worldAabbMax.y, s._worldAabbMax.z);
    // The 16-bit sweep while the budget fits it (the world the levels were
    // made with), the 32-bit one past it.
    const int handles = broadphaseHandleBudget();
    btBroadphaseInterface* broadphase = nullptr;
    if (handles <= kMost16BitHandles) {
      // The null makes the sweep create its own pair cache, the one the ghost callback is hooked
      // into below, and false keeps its tree for faster ray tests.
      broadphase = makeBullet<btAxisSweep3>(low, high, static_cast<unsigned short>(handles), nullptr, false);
    } else {
      broadphase = makeBullet<bt32BitAxisSweep3>(low, high, static_cast<unsigned int>(handles), nullptr, false);
    }
    s._broadphase = broadphase;
    // Kept as built, because handlesInUse tells the broadphase's real type from this number. It
    // must not change while the broadphase lives, even if the setting does.
    s._broadphaseHandles = handles;
    s._solver = makeBullet<btSequentialImpulseConstraintSolver>();
    auto* ghosts = makeBullet<btGhostPairCallback>();
    s._ghostPairCallback = ghosts;
    // Without this callback Bullet does not tell ghost objects which objects overlap them, and
    // their overlap lists stay empty.
    broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghosts);
    // Given no soft body solver, Bullet's world makes a default one and frees it itself, so there
    // is no field for it.
    auto* world = makeBullet<PyrewellDynamicsWorld>(dispatcher, broadphase, s._solver, configuration, nullptr);
    world->setGravity(btVector3(s._gravity.x, s._gravity.y, s._gravity.z));
    // Entities show the world at the frame's time (the last step moved on
    // by what is left of the frame), not a step behind it.
    world->setLatencyMotionStateInterpolation(false);
    s._physicsWorld = world;
    auto* drawer = makeBullet<PhysicsDebugDraw>();
    s._debugDraw = drawer;
    world->setDebugDrawer(drawer);
    s._emptyCollisionShape = makeBullet<btEmptyShape>();
  }

  void destroyWorld(PhysicsSystem& s) override {
    // Contacts still collected hold components and entities.
    if (PyrewellCollisionDispatcher* dispatcher = getCollisionDispatcher(s)) dispatcher->discardContacts();
    // The world goes first because its destructor still uses the broadphase and dispatcher to
    // clean up the objects left in it. The ghost callback outlives the pair cache that points to
    // it, and the configuration outlives the dispatcher that draws on its pools.
    destroyBullet(s._physicsWorld);
    destroyBullet(s._solver);
    destroyBullet(s._broadphase);
    destroyBullet(s._ghostPairCallback);
    destroyBullet(s._dispatcher);
    destroyBullet(s._softBodyWorldInfo);
    destroyBullet(s._collisionConfiguration);
    destroyBullet(s._debugDraw);
    destroyBullet(s._emptyCollisionShape);
  }

  // Contacts are delivered only after the whole step has returned, because a handler that adds or
  // removes bodies must not do so while Bullet is walking its lists.
  void stepWorld(PhysicsSystem& s, float seconds) override {
    if (s._physicsWorld == nullptr) return;
    // The cast holds because buildWorld stores a PyrewellDynamicsWorld in this field; another
    // world type there would break it.
    static_cast<PyrewellDynamicsWorld*>(s._physicsWorld)->stepFrame(seconds, s._maxSubSteps, s._fixedTimeStep);
    if (PyrewellCollisionDispatcher* dispatcher = getCollisionDispatcher(s)) dispatcher->deliverContacts();
  }

  void drawWorld(PhysicsSystem& s) override {
    if (s._physicsWorld == nullptr) return;
    if (PhysicsDebugDraw* drawer = getPhysicsDebugDraw(s)) drawer->beginFrame();
    s._physicsWorld->debugDrawWorld();
  }

  // Bullet keeps its own copy of gravity, in the world and in the bodies, so a change of the
  // system's field takes effect through this call. Before there is a world nothing is lost, as
  // buildWorld reads the field.
  void applyGravity(PhysicsSystem& s) override {
    if (s._physicsWorld != nullptr) s._physicsWorld->setGravity(btVector3(s._gravity.x, s._gravity.y, s._gravity.z));
  }

  void rayClosest(PhysicsSystem& s, const Math::kwVec3f& from, const Math::kwVec3f& to,
                  const btCollisionObject* ignore, ProbeResult& out) override {
    physicsRayClosest(s, from, to, ignore, out);
  }
  void rayAll(PhysicsSystem& s, const Math::kwVec3f& from, const Math::kwVec3f& to, ProbeResultList& out) override {
    physicsRayAll(s, from, to, out);
  }
  void sweepClosest(PhysicsSystem& s, Component* collider, const Math::kwVec3f& from, const Math::kwVec3f& to,
                    int mask, ProbeResult& out) override {
    physicsSweepClosest(s, collider, from, to, mask, out);
  }
  // Body components are followed through their links; any other owner is
  // taken as it stands.
  Component* resolveHit(Component* component, uint64_t serial) override {
    return serial != 0 ? PhysicsBodyLink::resolve(component, serial) : component;
  }
  // A serial of 0 is what resolveHit reads as an owner with no link to follow.
  uint64_t serialOfHit(Component* component) override { return PhysicsBodyLink::serialOf(component); }
};

// One instance can serve several systems, since each call works on the system it is given.
BulletWorldLayer gLayer;

}  // namespace

PhysicsWorldLayer& getBulletPhysicsWorldLayer() { return gLayer; }

// Null passes through the cast unchanged, and callers here test for it before use.
PyrewellCollisionDispatcher* getCollisionDispatcher(const PhysicsSystem& system) {
  return static_cast<PyrewellCollisionDispatcher*>(system._dispatcher);
}

PhysicsDebugDraw* getPhysicsDebugDraw(const PhysicsSystem& system) {
  return static_cast<PhysicsDebugDraw*>(system._debugDraw);
}

// The allocator comes first so that nothing Bullet allocates later predates the hooks. Classes are
// handed over as the addresses of their getters, which are not called here.
void installPhysicsModule() {
  installBulletAllocator();
  setPhysicsWorldLayer(&gLayer);
  installFrameworkClass("PhysicsInteropt", &PhysicsInteropt::getClassMetaSafe);
  installFrameworkClass("RigidBodyComponent", &RigidBodyComponent::getClassMetaSafe);
  installFrameworkClass("CharacterControllerComponent", &CharacterControllerComponent::getClassMetaSafe);
  installFrameworkClass("CollisionMessage", &CollisionMessage::getClassMetaSafe);
  installColliderClasses();
  installColliderBindingClasses();
  installConstraintClasses();
  installProbeResultBindingClasses();
  installRigidBodyBindingClasses();
  installCharacterClasses();
  installTriggerClasses();
}

// ---- The system's world wrappers ----

namespace {

// The shared interface has no handle count, so the real type is worked out from the budget with
// the same limit as in buildWorld: 32,766 means the 16-bit sweep, 32,767 the 32-bit one.
int handlesInUse(const btBroadphaseInterface* broadphase, int budget) {
  if (budget <= kMost16BitHandles) return static_cast<const btAxisSweep3*>(broadphase)->getNumHandles();
  return static_cast<int>(static_cast<const bt32BitAxisSweep3*>(broadphase)->getNumHandles());
}

}  // namespace

// Asked before an add because the sweep's handle array has a fixed size. With a budget of 16, the
// sixteenth object finds 15 in use and goes in; the seventeenth finds 16 and is refused.
bool PhysicsSystem::hasBroadphaseHandleFor(const btCollisionObject* object) {
  if (_broadphase == nullptr || handlesInUse(_broadphase, _broadphaseHandles) < _broadphaseHandles) return true;
  // The user pointer is read back as a Component, so it must have been stored as one or be null.
  const auto* owner = static_cast<const Component*>(object->getUserPointer());
  const Entity* entity = owner != nullptr ? owner->getEntity() : nullptr;
  const char* name = entity != nullptr && !entity->_name.isEmpty() ? entity->_name.c_str() : "(unnamed)";
  // Each refusal is counted, but only the first is reported, so a full world does not flood the
  // log.
  if (_broadphaseRefusals++ == 0) {
    Core::kwReportError("Physics: the object of entity \"%s\" is past the world's %d broadphase handles; it is not "
                        "added, nor is any later one past them (raise the setting \"%s\")",
                        name, _broadphaseHandles, ProjectBudgets::settingPath(ProjectBudgets::kBroadphaseHandles));
    Core::kwNoteBudgetExceeded();
  }
  return false;
}

// A refused body is simply left out, and the caller gets no result to tell it so. Widening keeps
// the sign: a mask of -1 stays -1, with all bits set, and still matches every group.
void PhysicsSystem::addRigidBody(btRigidBody* body, short group, short mask) {
  if (_physicsWorld == nullptr || body == nullptr || !hasBroadphaseHandleFor(body)) return;
  _physicsWorld->addRigidBody(body, int(group), int(mask));
}

void PhysicsSystem::removeRigidBody(btRigidBody* body) {
  if (_physicsWorld != nullptr && body != nullptr) _physicsWorld->removeRigidBody(body);
}

void PhysicsSystem::addCollisionObject(btCollisionObject* object, short group, short mask) {
  if (_physicsWorld == nullptr || object == nullptr || !hasBroadphaseHandleFor(object)) return;
  _physicsWorld->addCollisionObject(object, int(group), int(mask));
}

void PhysicsSystem::removeCollisionObject(btCollisionObject* object) {
  if (_physicsWorld != nullptr && object != nullptr) _physicsWorld->removeCollisionObject(object);
}

void PhysicsSystem::addConstraint(btTypedConstraint* constraint, bool allowCollisions) {
  // Bullet's flag has the opposite sense: it disables collisions between the linked bodies, hence
  // the negation.
  if (_physicsWorld != nullptr && constraint != nullptr) _physicsWorld->addConstraint(constraint, !allowCollisions);
}

void PhysicsSystem::removeConstraint(btTypedConstraint* constraint) {
  if (_physicsWorld != nullptr && constraint != nullptr) _physicsWorld->removeConstraint(constraint);
}

// Bullet runs an action once per fixed step, so a frame of 8 steps runs it 8 times. The world
// keeps only the pointer, so the action must be removed before it is destroyed.
void PhysicsSystem::addAction(btActionInterface* action) {
  if (_physicsWorld != nullptr && action != nullptr) _physicsWorld->addAction(action);
}

void PhysicsSystem::removeAction(btActionInterface* action) {
  if (_physicsWorld != nullptr && action != nullptr) _physicsWorld->removeAction(action);
}

namespace {

// The rigid body component that owns a body of the world, or null.
const RigidBodyComponent* rigidBodyOwner(const btRigidBody* body) {
  const auto* owner = body != nullptr ? static_cast<const Component*>(body->getUserPointer()) : nullptr;
  // The class must match exactly: a body owned by another component class, even one derived from
  // RigidBodyComponent, gives null.
  return owner != nullptr && owner->getMeta() == RigidBodyComponent::getClassMetaSafe()
             ? static_cast<const RigidBodyComponent*>(owner)
             : nullptr;
}

}  // namespace

PhysicsBodyCounts countRigidBodies(const PhysicsSystem& system) {
  PhysicsBodyCounts counts;
  if (system._physicsWorld == nullptr) return counts;
  const btCollisionObjectArray& objects = system._physicsWorld->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const btRigidBody* body = btRigidBody::upcast(objects[i]);
    // The owner test has to come first: upcast gives null for objects that are not rigid bodies,
    // rigidBodyOwner turns that into null, and the body is then never dereferenced.
    if (rigidBodyOwner(body) == nullptr || body->isStaticOrKinematicObject()) continue;
    ++counts.bodies;
    if (body->getActivationState() == ISLAND_SLEEPING) ++counts.resting;
  }
  return counts;
}

// Unlike countRigidBodies, this keeps static and kinematic bodies. The entity pointers are plain
// ones, good only while the entities live.
std::vector<PhysicsBodyPlace> listRigidBodies(const PhysicsSystem& system) {
  std::vector<PhysicsBodyPlace> places;
  if (system._physicsWorld == nullptr) return places;
  const btCollisionObjectArray& objects = system._physicsWorld->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const btRigidBody* body = btRigidBody::upcast(objects[i]);
    const RigidBodyComponent* owner = rigidBodyOwner(body);
    if (owner == nullptr) continue;
    PhysicsBodyPlace place;
    place.entity = owner->getEntity();
    // An owner without an entity is still listed, with a null entity and the position left at the
    // origin.
    if (place.entity != nullptr) place.position = place.entity->getPosition(TES_WORLD);
    place.asleep = body->getActivationState() == ISLAND_SLEEPING;
    place.type = static_cast<CollisionType>(owner->_collisionType);
    places.push_back(place);
  }
  return places;
}

long getCollisionMessagesDelivered() { return PyrewellCollisionDispatcher::getDeliveredMessageCount(); }
