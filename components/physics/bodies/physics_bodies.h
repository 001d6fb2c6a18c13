#pragma once

#include <cstdint>

#include "components/component/component.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/registration/framework_enums.h"
#include "math/meta/math_meta_fields.h"
#include "math/quaternion.h"
#include "math/vec3.h"

class btRigidBody;
class btMotionState;
class btPairCachingGhostObject;
class PyrewellCharacterController;
class Level;
class PhysicsSystem;
class Entity;

// The two kinds of physics body that the world's contacts are reported for.
// The dispatcher tells them apart by their exact class; each Bullet object
// they own carries the component as its user pointer.
//
// A body component that a weak link names is known to the links until it is
// released, so a message that names one without holding it reads null once
// it is gone.

enum CollisionType : int { eCT_Dynamic = 0, eCT_Static = 1, eCT_Kinematic = 2 };
enum CharacterControllerState : int {
  kOnGround = 0,
  kJumping = 1,
  kDoubleJumping = 2,
  kOnJumpableWall = 3,
  kFalling = 4,
};

// A link to a component that does not keep it alive: reads null once the
// component was released (a serial number per component guards against a
// new component at the same address). Main thread only.
class PhysicsBodyLink {
 public:
  PhysicsBodyLink() = default;
  explicit PhysicsBodyLink(Component* body);
  Component* get() const;

  // A body's entry (made by the first link to it; a new serial each time),
  // and its removal when the body is released.
  static uint64_t enroll(Component* body);
  static void leave(Component* body);
  // The serial of a body component (0 for any other), and the body again
  // while that serial is alive (null after).
  static uint64_t serialOf(Component* body) { return PhysicsBodyLink(body)._serial; }
  static Component* resolve(Component* body, uint64_t serial);

 private:
  Component* _body = nullptr;
  uint64_t _serial = 0;
};

#define KW_FIELDS_RigidBodyComponent(F)                                                                     \
  F(_canSleep, Core::kwBoolMetaField, Core::kwDefault(true))                                                 \
  F(_applyOrientation, Core::kwBoolMetaField, Core::kwDefault(true))                                         \
  F(_collisionType, Core::kwEnumMetaField, Core::kwEnumOf{&getCollisionTypeMetaEnum},                         \
    Core::kwDefault<int>(eCT_Dynamic))                                                                       \
  F(_mass, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                                    \
  F(_friction, Core::kwFloatMetaField, Core::kwDefault(1.1f))                                                \
  F(_restitution, Core::kwFloatMetaField, Core::kwDefault(0.5f))                                             \
  F(_linearSleepingThreshold, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                 \
  F(_angularSleepingThreshold, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                \
  F(_linearFactor, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(1.0f, 1.0f, 1.0f)))                 \
  F(_angularFactor, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(1.0f, 1.0f, 1.0f)))                \
  F(_worldGravityEnabled, Core::kwBoolMetaField, Core::kwDefault(true))                                      \
  F(_localGravity, Math::kwVec3fMetaField)                                                                   \
  F(_isInPhysicsWorld, Core::kwBoolMetaField, Core::kwNotPersistent())                                       \
  F(_rigidBody, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                                    \
  F(_motionState, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())

// A Bullet rigid body placed from its entity through a motion state, with
// its shape and offset from the entity's collider. The body exists from
// onInitialize (in a level with a physics system) to onDeinitialize, and is
// in the world while the component is post-initialised and enabled. Values
// of forces, impulses and torques are physics units; positions and
// velocities engine units.
class RigidBodyComponent : public Component {
  KW_CLASS(RigidBodyComponent, Component, KW_FIELDS_RigidBodyComponent)
 public:
  explicit RigidBodyComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void userRelease() override;

  void onInitialize() override;
  void onPostInitialize() override;
  void onDeinitialize() override;
  void onEnabled() override;
  void onDisabled() override;
  void onUpdate(float step) override;
  void onComponentAdded(Component* component) override;
  void onComponentRemoved(Component* component) override;

  // Shape, offset and mass again from the collider (the empty shape without
  // one); a body in the world leaves it and comes back with the new shape.
  void updateBody();
  // The change callback of the two gravity fields.
  static void gravityChanged(Core::kwObject* object);
  void applyGravity();
  void setDamping(float linear, float angular);
  void warp(const Math::kwVec3f& position);
  void forceEntityPosition(const Math::kwVec3f& position);
  void forceEntityOrientation(const Math::kwQuaternionf& orientation);
  Math::kwVec3f getLinearVelocity() const;
  // Does not wake the body.
  void setLinearVelocity(const Math::kwVec3f& velocity);
  void applyForce(const Math::kwVec3f& force, const Math::kwVec3f& relativePosition);
  void applyCentralImpulse(const Math::kwVec3f& impulse);
  void applyImpulse(const Math::kwVec3f& impulse, const Math::kwVec3f& relativePosition);
  void applyTorque(const Math::kwVec3f& torque);
  void activate();

  // The physics system of a level (its `_physics`); tests over a stand-in
  // level replace it.
  static inline PhysicsSystem* (*physicsOfLevel)(Level* level) = nullptr;
  PhysicsSystem* getPhysicsSystem() const;

  bool _canSleep = true;
  bool _applyOrientation = true;
  int32_t _collisionType = eCT_Dynamic;
  float _mass = 1.0f;
  float _friction = 1.1f;
  float _restitution = 0.5f;
  float _linearSleepingThreshold = 1.0f;
  float _angularSleepingThreshold = 1.0f;
  Math::kwVec3f _linearFactor{1.0f, 1.0f, 1.0f};
  Math::kwVec3f _angularFactor{1.0f, 1.0f, 1.0f};
  bool _worldGravityEnabled = true;
  Math::kwVec3f _localGravity{0.0f, 0.0f, 0.0f};  // engine units per second squared
  bool _isInPhysicsWorld = false;
  btRigidBody* _rigidBody = nullptr;      // owned, run-time only
  btMotionState* _motionState = nullptr;  // owned, run-time only
};

#define KW_FIELDS_CharacterControllerComponent(F)                                                     \
  F(_characterHeight, Core::kwFloatMetaField, Core::kwDefault(20.0f))                                  \
  F(_characterWidth, Core::kwFloatMetaField, Core::kwDefault(20.0f))                                   \
  F(_gravity, Core::kwFloatMetaField, Core::kwDefault(2940.0f))                                        \
  F(_fallSpeed, Core::kwFloatMetaField, Core::kwDefault(5500.0f))                                      \
  F(_jumpSpeed, Core::kwFloatMetaField, Core::kwDefault(1000.0f))                                      \
  F(_maxSlope, Core::kwFloatMetaField, Core::kwDefault(45.0f))                                         \
  F(_stepHeight, Core::kwFloatMetaField, Core::kwDefault(0.35f))                                       \
  F(_autoOffsetCenter, Core::kwBoolMetaField, Core::kwDefault(true))                                   \
  F(_jumpHeight, Core::kwFloatMetaField, Core::kwDefault(100.0f))                                      \
  F(_doubleJumpHeight, Core::kwFloatMetaField, Core::kwDefault(170.0f))                                \
  F(_offset, Math::kwVec3fMetaField)                                                                   \
  F(_useAnimationMotion, Core::kwBoolMetaField, Core::kwDefault(true))                                 \
  F(_lastPosition, Math::kwVec3fMetaField, Core::kwNotPersistent())                                    \
  F(_character, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                              \
  F(_ghostObject, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                            \
  F(_internalZOffset, Core::kwFloatMetaField, Core::kwNotPersistent())                                 \
  F(_state, Core::kwEnumMetaField, Core::kwEnumOf{&getCharacterControllerStateMetaEnum},                \
    Core::kwDefault<int>(kOnGround), Core::kwNotPersistent())

// A character walking through the physics world: a Z-up capsule ghost
// moved by a PyrewellCharacterController (steps, sliding, gravity, jumps
// and one double jump), its bottom at the entity's position with
// `_autoOffsetCenter`. The ghost and the controller exist from onInitialize
// (in a level with a physics system) to onDeinitialize; the controller moves
// in the world's step and onUpdate copies the ghost's place to the entity.
// Lengths are engine units except `_stepHeight` (physics units);
// `_maxSlope` is in degrees.
class CharacterControllerComponent : public Component {
  KW_CLASS(CharacterControllerComponent, Component, KW_FIELDS_CharacterControllerComponent)
 public:
  explicit CharacterControllerComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void userRelease() override;

  void onInitialize() override;
  void onDeinitialize() override;
  void onUpdate(float step) override;

  // Each does nothing without a controller, or for a value that is not a
  // finite number. A walk direction is a displacement per internal step of
  // the world.
  void setWalkDirection(const Math::kwVec3f& direction);
  void setVelocityForTimeInterval(const Math::kwVec3f& velocity, float seconds);
  void jump();
  // The entity's position: the capsule goes there with its offsets.
  void warp(const Math::kwVec3f& position);
  // Takes the ghost and the controller out of the world until the next
  // initialisation.
  void removeFromWorld();

  float _characterHeight = 20.0f;
  float _characterWidth = 20.0f;
  float _gravity = 2940.0f;
  float _fallSpeed = 5500.0f;
  float _jumpSpeed = 1000.0f;
  float _maxSlope = 45.0f;
  float _stepHeight = 0.35f;  // physics units
  bool _autoOffsetCenter = true;
  float _jumpHeight = 100.0f;
  float _doubleJumpHeight = 170.0f;
  Math::kwVec3f _offset{0.0f, 0.0f, 0.0f};
  bool _useAnimationMotion = true;
  Math::kwVec3f _lastPosition{0.0f, 0.0f, 0.0f};
  PyrewellCharacterController* _character = nullptr;  // owned, run-time only
  btPairCachingGhostObject* _ghostObject = nullptr;    // owned with its capsule, run-time only
  float _internalZOffset = 0.0f;
  int32_t _state = kOnGround;
};

// The physics system of a component's level (none without a level);
// RigidBodyComponent::physicsOfLevel replaces the level's in tests.
PhysicsSystem* getPhysicsSystemOf(const Component* component);
