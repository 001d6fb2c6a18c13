#pragma once

#include <bit>
#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/systems_level/game_system.h"
#include "math/meta/math_meta_fields.h"
#include "math/ray.h"
#include "math/vec3.h"
#include "math/vec4.h"

class Component;
class PhysicsSystem;
class ProbeResult;
class ProbeResultList;
class btSoftRigidDynamicsWorld;
class btCollisionDispatcher;
class btOverlappingPairCallback;
class btBroadphaseInterface;
class btConstraintSolver;
class btCollisionConfiguration;
class btIDebugDraw;
class btCollisionShape;
class btRigidBody;
class btCollisionObject;
class btTypedConstraint;
class btActionInterface;
struct btSoftBodyWorldInfo;

// The level's physics and its queries.
//
// The system owns one physics world, made when the system is instantiated
// and destroyed when it is released. The world itself lives in the physics
// library, which the framework does not link: the program (or a test)
// installs it as the physics world layer below, and without one the system
// makes no world, every wrapper does nothing and every query answers an
// empty result.
//
// Query positions are engine units. A result's `_distance` is the hit
// fraction along the segment (0 at its start, 1 at its end) divided by the
// physics scale: it is not a length. Queries see only objects whose
// collision mask has bit 0 (they probe as group 1).

// What the physics library does for the system. Main thread only.
class PhysicsWorldLayer {
 public:
  virtual ~PhysicsWorldLayer() = default;
  // Makes the world and its parts into the system's fields.
  virtual void buildWorld(PhysicsSystem& /*system*/) {}
  // Destroys them and clears the fields.
  virtual void destroyWorld(PhysicsSystem& /*system*/) {}
  // One frame of simulation (seconds), with the contacts it found delivered
  // after the world has stepped.
  virtual void stepWorld(PhysicsSystem& /*system*/, float /*seconds*/) {}
  // Starts the debug drawer's frame and draws the world's debug lines.
  virtual void drawWorld(PhysicsSystem& /*system*/) {}
  // Gives the world the system's `_gravity` as it stands.
  virtual void applyGravity(PhysicsSystem& /*system*/) {}
  // The queries, filling a new result (engine units): the closest hit of
  // the segment (ignoring `ignore` when not null), every hit in the order
  // the world reports them, and the closest hit of the collider's convex
  // shape swept along the segment, filtered by the mask.
  virtual void rayClosest(PhysicsSystem& /*system*/, const Math::kwVec3f& /*from*/, const Math::kwVec3f& /*to*/,
                          const btCollisionObject* /*ignore*/, ProbeResult& /*out*/) {}
  virtual void rayAll(PhysicsSystem& /*system*/, const Math::kwVec3f& /*from*/, const Math::kwVec3f& /*to*/,
                      ProbeResultList& /*out*/) {}
  virtual void sweepClosest(PhysicsSystem& /*system*/, Component* /*collider*/, const Math::kwVec3f& /*from*/,
                            const Math::kwVec3f& /*to*/, int /*mask*/, ProbeResult& /*out*/) {}
  // The component a hit names while it is alive, null once it is released.
  virtual Component* resolveHit(Component* component, uint64_t /*serial*/) { return component; }
  virtual uint64_t serialOfHit(Component* /*component*/) { return 0; }
};

// Installs the layer (not owned; null: no world again). Install it before
// any physics system is instantiated and remove it only when none is left.
void setPhysicsWorldLayer(PhysicsWorldLayer* layer);
PhysicsWorldLayer& getPhysicsWorldLayer();

// Whether the ray from origin along direction meets the box [min, max]
// (x, y and z of each vector count; the point gets all four). The point is
// (1, 1, 1, 1) until it is known. An origin inside the box or on its
// surface is the point, and t is left as it was; otherwise the point is
// origin + direction * t where the ray enters, t the entry parameter. A
// direction component below 5e-7 in size is parallel to that axis. Does
// not use the physics world.
bool intersectRayBox(const Math::kwVec4f& origin, const Math::kwVec4f& direction, const Math::kwVec4f& min,
                     const Math::kwVec4f& max, Math::kwVec4f& point, float& t);

#define KW_FIELDS_ProbeResult(F)                                                   \
  F(_hasHit, Core::kwBoolMetaField)                                                \
  F(_distance, Core::kwFloatMetaField, Core::kwDefault(-1.0f))                     \
  F(_normal, Math::kwVec3fMetaField)                                               \
  F(_worldPos, Math::kwVec3fMetaField)                                             \
  F(_relativePos, Math::kwVec3fMetaField)                                          \
  F(_hitComponent, Core::kwObjectRefMetaField, Core::kwRefersTo<Component>(), Core::kwNotCounted())

// The answer of a ray or sweep query.
class ProbeResult : public Core::kwObject {
  KW_CLASS(ProbeResult, Core::kwObject, KW_FIELDS_ProbeResult)
 public:
  explicit ProbeResult(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  bool _hasHit = false;
  float _distance = -1.0f;
  Math::kwVec3f _normal{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _worldPos{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _relativePos{0.0f, 0.0f, 0.0f};
  Component* _hitComponent = nullptr;  // not counted

  // The hit component while it is alive (null once it was released).
  Component* getHitComponent() const;
  // Names the hit component (not counted; remembered so that a released
  // one reads null).
  void setHitComponent(Component* component);

 private:
  uint64_t _hitSerial = 0;
};

class ProbeResultList : public Core::kwTObjectList<ProbeResult> {
  KW_CLASS_VIA(ProbeResultList, Core::kwObjectList, Core::kwTObjectList<ProbeResult>, KW_NO_FIELDS)
  explicit ProbeResultList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<ProbeResult>(pool) {}
};

#define KW_FIELDS_PhysicsSystem(F)                                                              \
  F(_gravity, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 0.0f, -9.8f)))        \
  F(_maxSubSteps, Core::kwIntMetaField, Core::kwDefault(3))                                     \
  F(_fixedTimeStep, Core::kwFloatMetaField, Core::kwDefault(PhysicsSystem::kDefaultFixedTimeStep))  \
  F(_worldAabbMin, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(-1000.0f, -1000.0f, -1000.0f))) \
  F(_worldAabbMax, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(1000.0f, 1000.0f, 1000.0f)))    \
  F(_physicsWorld, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                   \
  F(_dispatcher, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                     \
  F(_ghostPairCallback, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())              \
  F(_broadphase, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                     \
  F(_solver, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                         \
  F(_collisionConfiguration, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())         \
  F(_softBodyWorldInfo, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())              \
  F(_debugDraw, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                      \
  F(_debugDrawEnabled, Core::kwBoolMetaField)                                                  \
  F(_emptyCollisionShape, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())

class PhysicsSystem : public GameSystem {
  KW_CLASS(PhysicsSystem, GameSystem, KW_FIELDS_PhysicsSystem)
 public:
  explicit PhysicsSystem(Core::kwMemoryPool* pool = nullptr) : GameSystem(pool) {}

  // One ulp above the float nearest 1/60 (0.01666667).
  static constexpr float kDefaultFixedTimeStep = std::bit_cast<float>(0x3C88888Au);

  // Builds the world through the layer (after the object's own
  // instantiation).
  void userInstantiate(bool loaded) override;
  // Destroys the world, then releases the object.
  void userRelease() override;
  // The debug-menu switch of the world's lines; steps the world in the run
  // state only; draws the lines when asked, in either state.
  void update(float step, ELiveEditState state) override;

  // The steps the world takes: a finite fixed step from kLeastFixedTimeStep
  // to kMostFixedTimeStep seconds, and 0 (one step of the frame's time) to
  // kMostSubSteps sub-steps a frame. The setters (a script's) refuse another
  // value with a report naming the level and the field, and keep the one
  // held; a world whose fields hold another (from a file) steps with the
  // defaults, reported once.
  static constexpr float kLeastFixedTimeStep = 1e-4f;
  static constexpr float kMostFixedTimeStep = 1.0f;
  static constexpr int kMostSubSteps = 100;
  bool setFixedTimeStep(float seconds);
  bool setMaxSubSteps(int count);

  // Change callback of `_gravity`: a physics system with a world gives it
  // the new gravity; any other object is ignored.
  static void gravityChanged(Core::kwObject* object);
  void applyGravity() { gravityChanged(this); }

  // The world's add and remove operations, each nothing without a world or
  // with a null object. Group and mask are cut to 16 bits. An object past
  // the broadphase's handles ("Physics/@broadphaseHandleCount") is not
  // added: the first such is reported, naming its entity, and counted as
  // a budget outgrown (the run ends with status 1). Defined by the physics
  // library (its callers link it).
  void addRigidBody(btRigidBody* body, short group, short mask);
  void removeRigidBody(btRigidBody* body);
  void addCollisionObject(btCollisionObject* object, short group, short mask);
  void removeCollisionObject(btCollisionObject* object);
  // allowCollisions: the linked bodies still collide with each other.
  void addConstraint(btTypedConstraint* constraint, bool allowCollisions);
  void removeConstraint(btTypedConstraint* constraint);
  void addAction(btActionInterface* action);
  void removeAction(btActionInterface* action);
  // New results (the system's pool), each held by one reference for the
  // caller.
  ProbeResult* probeClosest(const Math::kwRay& ray);
  ProbeResult* probeClosest(const Math::kwVec3f& from, const Math::kwVec3f& to);
  // The closest hit other than the given object (null: none ignored).
  ProbeResult* probeClosestNotMe(const btCollisionObject* ignore, const Math::kwVec3f& from, const Math::kwVec3f& to);
  // A null ray gives an empty list.
  ProbeResultList* probe(const Math::kwRay* ray);
  ProbeResultList* probe(const Math::kwVec3f& from, const Math::kwVec3f& to);
  // Empty for a null collider or one without a convex shape. A hit on an
  // object whose owner's physics type shares no bit with the mask is
  // refused; an object without an owner always counts.
  ProbeResult* closestConvexSweepTest(Component* collider, const Math::kwVec3f& from, const Math::kwVec3f& to,
                                      int mask);

  Math::kwVec3f _gravity{0.0f, 0.0f, -9.8f};
  int _maxSubSteps = 3;
  float _fixedTimeStep = kDefaultFixedTimeStep;
  Math::kwVec3f _worldAabbMin{-1000.0f, -1000.0f, -1000.0f};
  Math::kwVec3f _worldAabbMax{1000.0f, 1000.0f, 1000.0f};
  // The world and its parts: run-time only, owned by the system, made and
  // destroyed by the physics world layer.
  btSoftRigidDynamicsWorld* _physicsWorld = nullptr;
  btCollisionDispatcher* _dispatcher = nullptr;  // the system's contact-reporting dispatcher
  btOverlappingPairCallback* _ghostPairCallback = nullptr;
  btBroadphaseInterface* _broadphase = nullptr;
  btConstraintSolver* _solver = nullptr;
  btCollisionConfiguration* _collisionConfiguration = nullptr;
  // Held beside the world (not by value: the framework does not see the
  // library's types); only its dispatcher member is set.
  btSoftBodyWorldInfo* _softBodyWorldInfo = nullptr;
  btIDebugDraw* _debugDraw = nullptr;  // the system's debug drawer
  bool _debugDrawEnabled = false;
  btCollisionShape* _emptyCollisionShape = nullptr;  // given to bodies without a collider shape
  int _broadphaseHandles = 0;                         // the broadphase's handle count

 private:
  // Whether the broadphase has a handle for the object; reports when not.
  bool hasBroadphaseHandleFor(const btCollisionObject* object);
  int _broadphaseRefusals = 0;
  bool _stepsRefused = false;  // the fields' steps were reported
  ProbeResult* newResult() const;
};
