/*
 * Two components that move an entity through a Bullet ghost object instead of a simulated body.
 * Each builds a shape and ghost in onInitialize, puts the ghost in the level's physics world, and
 * in onUpdate copies the ghost's place back to the entity. The character controller leaves the
 * motion to a PyrewellCharacterController that the physics world runs as an action; the physics
 * controller integrates its own velocity in onUpdate. In both, the ghost's centre lies _offset
 * plus _internalZOffset away from the entity, added on the way into physics and subtracted on the
 * way out. If the level data is refused, no ghost is made and the updates do nothing more.
 */
#include <cmath>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>

#include "components/animation/animation_component.h"
#include "components/physics/bodies/character_controller.h"
#include "components/physics/bodies/physics_bodies.h"
#include "components/physics/bodies/physics_controller_component.h"
#include "components/physics/physics_filters.h"
#include "components/physics/physics_system.h"
#include "components/physics/world/bullet_memory.h"
#include "components/physics/world/physics_interop.h"
#include "components/physics/world/physics_values.h"
#include "core/object/meta/object.h"
#include "core/runtime/text/report.h"
#include "framework/entity/entity.h"
#include "framework/level/level.h"

using Math::kwVec3f;

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
// Threshold per axis for movesAtAll: a velocity of 4e-7 on each axis counts as still, 6e-7 on one
// axis counts as moving.
constexpr float kStill = 5e-7f;

// A ghost of the shape, flagged as a character, naming its component.
btPairCachingGhostObject* makeGhost(const btTransform& placed, btCollisionShape* shape, Component* owner) {
  // Comes before the new below, because Bullet's classes allocate through its own aligned
  // allocator and a block must be freed by the allocator that gave it.
  installBulletAllocator();
  auto* ghost = new btPairCachingGhostObject();
  ghost->setWorldTransform(placed);
  ghost->setCollisionShape(shape);
  // Replaces the whole flag word, which also clears the static flag a new collision object starts
  // with. Bullet's stock dispatcher sees no response between two static objects, so with that flag
  // left on, the controller would ignore static level geometry.
  ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
  ghost->setUserPointer(owner);
  return ghost;
}

// The ghost and its shape (nothing else refers to the shape).
void destroyGhost(btPairCachingGhostObject*& ghost) {
  // The pointer comes by reference and ends as null, so a second call does nothing and later null
  // tests in the components hold.
  if (ghost == nullptr) return;
  btCollisionShape* shape = ghost->getCollisionShape();
  delete ghost;
  delete shape;
  ghost = nullptr;
}

// The entity's type gives the filter group and its mask the groups it meets. With no physics
// system the ghost still exists, but is in no world.
void addGhost(PhysicsSystem* physics, btPairCachingGhostObject* ghost, const Entity* entity) {
  if (physics == nullptr) return;
  physics->addCollisionObject(ghost, toPhysicsFilterBits(static_cast<uint32_t>(getPhysicsTypeOf(entity))),
                              toPhysicsFilterBits(getPhysicsMaskOf(entity)));
}

// Lengths of a shape: finite, 0 or more.
bool isNonNegativeLength(float v) { return physicsFinite(v) && v >= 0.0f; }

// Pointers to members let a loop apply one rule to x, y and z in turn: v.*kAxes[2] is v.z.
constexpr float kwVec3f::*kAxes[3] = {&kwVec3f::x, &kwVec3f::y, &kwVec3f::z};

bool movesAtAll(const kwVec3f& v) { return std::fabs(v.x) > kStill || std::fabs(v.y) > kStill || std::fabs(v.z) > kStill; }

}  // namespace

// Gives null for a null component or one without a level, so callers test the result. When the
// physicsOfLevel hook is set it decides alone, and the level's own _physics is not looked at.
PhysicsSystem* getPhysicsSystemOf(const Component* component) {
  Level* level = component != nullptr ? component->getLevel() : nullptr;
  if (level == nullptr) return nullptr;
  return RigidBodyComponent::physicsOfLevel != nullptr ? RigidBodyComponent::physicsOfLevel(level) : level->_physics;
}

// ---- The character controller ----

void CharacterControllerComponent::onInitialize() {
  Component::onInitialize();
  PhysicsSystem* physics = getPhysicsSystemOf(this);
  // A second call keeps the character that exists. Without a physics system nothing is built, as
  // no world would run the action.
  if (physics == nullptr || _character != nullptr) return;
  // Data from a level file: a character that cannot be measured or moved
  // sensibly gets no capsule (and then ignores every operation).
  if (!isNonNegativeLength(_characterWidth) || !isNonNegativeLength(_characterHeight) || !physicsFinite(_offset) || !physicsFinite(_gravity) ||
      !physicsFinite(_jumpSpeed) || !physicsFinite(_fallSpeed) || !physicsFinite(_maxSlope) || !physicsFinite(_jumpHeight) ||
      !isNonNegativeLength(_stepHeight)) {
    Core::kwReportError(
        "Character controller: width %g, height %g and step height %g must be finite lengths of 0 or more, and the "
        "offset, gravity, speeds, slope and jump height finite numbers; the character has no capsule.",
        double(_characterWidth), double(_characterHeight), double(_stepHeight));
    return;
  }
  // Bullet's capsule height is the distance between the centres of its two round caps, so half the
  // full length is radius plus half the height. Width 0.6 and height 1.2 give 0.3 + 0.6 = 0.9,
  // which puts the lowest point of the capsule at the entity's position when _offset is zero.
  _internalZOffset = _autoOffsetCenter ? _characterWidth * 0.5f + _characterHeight * 0.5f : 0.0f;
  Entity* entity = getEntity();
  btVector3 origin(0, 0, 0);
  if (entity != nullptr) {
    // Remembered here so that the first onUpdate does not take the starting position for a
    // teleport.
    _lastPosition = entity->getPosition(TES_WORLD);
    origin = PhysicsInteropt::toPhysicsVector(_lastPosition + _offset + kwVec3f(0.0f, 0.0f, _internalZOffset));
  }
  installBulletAllocator();
  auto* capsule = new btCapsuleShapeZ(PhysicsInteropt::toPhysicsLength(_characterWidth * 0.5f),
                                      PhysicsInteropt::toPhysicsLength(_characterHeight));
  _ghostObject = makeGhost(physicsPlacedAt(origin), capsule, this);
  _character = new PyrewellCharacterController(_ghostObject, capsule, _stepHeight, 1, true);
  addGhost(physics, _ghostObject, entity);
  physics->addAction(_character);
  const float scale = PhysicsInteropt::_scale;
  _character->setWalkDirection(btVector3(0, 0, 0));
  // Replaces the Y axis (1) passed to the constructor with Z, the axis along which the capsule
  // stands.
  _character->setUpAxis(2);
  // Must come before setJumpHeight, which works out the jump speed from the gravity set at that
  // moment.
  _character->setGravity(_gravity * scale);
  _character->setJumpSpeed(_jumpSpeed * scale);
  _character->setFallSpeed(_fallSpeed * scale);
  // Degrees: 45 is a quarter turn's half.
  _character->setMaxSlope(_maxSlope * kDegreesToRadians);
  _character->setJumpHeight(_jumpHeight * scale);
  // The ghost's own sweep tests just the objects its broadphase box already overlaps; sweeping
  // through the world also finds those further along the move.
  _character->setUseGhostSweepTest(false);
}

void CharacterControllerComponent::onDeinitialize() {
  // The world holds pointers to the ghost and the action, so both are taken out before they are
  // deleted. The controller goes before the ghost and shape it borrows. Without a physics system
  // the removal is skipped, but the memory is still freed.
  if (_character != nullptr) {
    if (PhysicsSystem* physics = getPhysicsSystemOf(this)) {
      physics->removeCollisionObject(_ghostObject);
      physics->removeAction(_character);
    }
    delete _character;
    _character = nullptr;
    destroyGhost(_ghostObject);
  }
  Component::onDeinitialize();
}

void CharacterControllerComponent::onUpdate(float step) {
  Component::onUpdate(step);
  if (_ghostObject == nullptr) return;
  Entity* entity = getEntity();
  const kwVec3f lift = _offset + kwVec3f(0.0f, 0.0f, _internalZOffset);
  // Something else moved the entity (a teleport): the capsule follows it.
  if (entity != nullptr && _character != nullptr) {
    const kwVec3f now = entity->getPosition(TES_WORLD);
    // Compared exactly: any difference from the position remembered at the last update moves the
    // capsule.
    if (now.x != _lastPosition.x || now.y != _lastPosition.y || now.z != _lastPosition.z) {
      _character->warp(PhysicsInteropt::toPhysicsVector(now + lift));
    }
  }
  // Read after the warp, so a teleported entity gets its new place back and not the one the
  // capsule had before.
  const kwVec3f placed = PhysicsInteropt::toEngineVector(_ghostObject->getWorldTransform().getOrigin()) - lift;
  if (entity != nullptr) entity->setPosition(placed, TES_PARENT);
  _lastPosition = placed;
  if (_character != nullptr) {
    // Straight after a jump the velocity is above 0 while the offset is still 0, so none of the
    // three tests match and _state keeps its last value until the controller has stepped.
    if (_character->onGround()) {
      _state = kOnGround;
    } else if (_character->isRising()) {
      _state = kJumping;
    } else if (_character->isFalling()) {
      _state = kFalling;
    }
  }
  // The walk follows the entity's animation: its motion velocity, turned by
  // the entity's world rotation, for one second (renewed every frame).
  if (_useAnimationMotion && entity != nullptr && _character != nullptr) {
    auto* animation = static_cast<AnimationComponent*>(entity->getComponent(AnimationComponent::getClassMetaSafe()));
    if (animation != nullptr && animation->_allowAnimationToMoveEntity) {
      Math::kwMatrix44f world;
      entity->getTransform(world, TES_WORLD);
      const kwVec3f v = animation->_motionVelocity;
      kwVec3f turned(0.0f, 0.0f, 0.0f);
      for (int axis = 0; axis < 3; ++axis) {
        // Each row is the world direction of one local axis, and the result is their sum weighted
        // by the velocity. A first row of (0, 2, 0) becomes (0, 1, 0), so the velocity (3, 0, 0)
        // turns into (0, 3, 0). A row of length 0 stays zero and adds nothing.
        kwVec3f row(world.m[axis][0], world.m[axis][1], world.m[axis][2]);
        const float length = std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z);
        if (length > 0.0f) row = row * (1.0f / length);  // the rotation alone, without the scale
        const float part = axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
        turned = turned + row * part;
      }
      // Takes the place of a walk given through setWalkDirection, since the controller holds a
      // single walk.
      setVelocityForTimeInterval(turned, 1.0f);
    }
  }
}

void CharacterControllerComponent::setWalkDirection(const kwVec3f& direction) {
  // A direction that is not finite is dropped and the previous walk goes on.
  if (_character != nullptr && physicsFinite(direction)) _character->setWalkDirection(PhysicsInteropt::toPhysicsVector(direction));
}

void CharacterControllerComponent::setVelocityForTimeInterval(const kwVec3f& velocity, float seconds) {
  if (_character != nullptr && physicsFinite(velocity) && physicsFinite(seconds)) _character->setVelocityForTimeInterval(PhysicsInteropt::toPhysicsVector(velocity), seconds);
}

void CharacterControllerComponent::jump() {
  if (_character != nullptr) _character->jump();
}

// Moves the capsule alone; the entity follows in the next onUpdate. _lastPosition stays as it is,
// so if the entity itself is moved before then, its position wins over this one.
void CharacterControllerComponent::warp(const kwVec3f& position) {
  if (_character == nullptr || !physicsFinite(position)) return;
  _character->warp(PhysicsInteropt::toPhysicsVector(position + _offset + kwVec3f(0.0f, 0.0f, _internalZOffset)));
}

// Stops the stepping but keeps both objects until onDeinitialize. onUpdate goes on copying the
// ghost's place to the entity.
void CharacterControllerComponent::removeFromWorld() {
  if (_character == nullptr) return;
  if (PhysicsSystem* physics = getPhysicsSystemOf(this)) {
    physics->removeCollisionObject(_ghostObject);
    physics->removeAction(_character);
  }
}

// ---- The physics controller ----

void PhysicsControllerComponent::destroyGhost() {
  if (_ghostObject == nullptr) return;
  // The world lets go of the ghost before it is deleted. The next call needs its leading ::
  // because the plain name would find this method, which takes no argument, and not the helper
  // above.
  if (PhysicsSystem* physics = getPhysicsSystemOf(this)) physics->removeCollisionObject(_ghostObject);
  ::destroyGhost(_ghostObject);
}

void PhysicsControllerComponent::onInitialize() {
  Component::onInitialize();
  // A repeated call starts over with the current fields, unlike the character controller, which
  // keeps what it has.
  destroyGhost();
  if (!isNonNegativeLength(_characterWidth) || !isNonNegativeLength(_characterHeight) || !physicsFinite(_offset) || !physicsFinite(_gravity.z) ||
      !physicsFinite(_terminalFallVelocity.z) || !physicsFinite(_groundHeight)) {
    Core::kwReportError(
        "Physics controller: width %g and height %g must be finite lengths of 0 or more, and the offset, gravity, "
        "terminal fall velocity and ground height finite numbers; the controller has no cylinder.",
        double(_characterWidth), double(_characterHeight));
    return;
  }
  // A cylinder has no caps, so half the height is the whole distance from centre to base: height
  // 1.8 gives 0.9.
  _internalZOffset = _autoOffsetCenter ? _characterHeight * 0.5f : 0.0f;
  Entity* entity = getEntity();
  const kwVec3f at = entity != nullptr ? entity->getPosition(TES_WORLD) : kwVec3f(0.0f, 0.0f, 0.0f);
  const btVector3 origin =
      entity != nullptr ? PhysicsInteropt::toPhysicsVector(at + _offset + kwVec3f(0.0f, 0.0f, _internalZOffset))
                        : btVector3(0, 0, 0);
  installBulletAllocator();
  // Bullet takes half extents here: width 0.6 and height 1.8 become 0.3, 0.3 and 0.9 before the
  // change of units.
  auto* cylinder = new btCylinderShapeZ(btVector3(PhysicsInteropt::toPhysicsLength(_characterWidth * 0.5f),
                                                  PhysicsInteropt::toPhysicsLength(_characterWidth * 0.5f),
                                                  PhysicsInteropt::toPhysicsLength(_characterHeight * 0.5f)));
  _ghostObject = makeGhost(physicsPlacedAt(origin), cylinder, this);
  addGhost(getPhysicsSystemOf(this), _ghostObject, entity);
}

void PhysicsControllerComponent::onDeinitialize() {
  destroyGhost();
  Component::onDeinitialize();
}

void PhysicsControllerComponent::onUpdate(float dt) {
  Component::onUpdate(dt);
  if (_ghostObject == nullptr) return;
  Entity* entity = getEntity();
  btTransform placed = _ghostObject->getWorldTransform();
  kwVec3f position = PhysicsInteropt::toEngineVector(placed.getOrigin());
  const btQuaternion rotation = entity != nullptr
                                    ? PhysicsInteropt::toPhysicsQuaternion(entity->getOrientation(TES_WORLD))
                                    : btQuaternion(0, 0, 0, 1);
  // Straight down through the fixed heights 1 and -1.
  bool below = false;
  if (PhysicsSystem* physics = getPhysicsSystemOf(this)) {
    // The probe leaves out this ghost, which would otherwise be found as its own ground. A null
    // result counts as nothing below.
    if (ProbeResult* probe = physics->probeClosestNotMe(_ghostObject, kwVec3f(position.x, position.y, 1.0f),
                                                        kwVec3f(position.x, position.y, -1.0f))) {
      below = probe->_hasHit;
      Core::kwObjectRelease(probe);
    }
  }
  // With nothing below, gravity takes over the z axis on each update, so z values given through
  // applyMotion last only while there is something underneath.
  if (!below) {
    _acceleration.z = _gravity.z;
    _terminalVelocity.z = _terminalFallVelocity.z;
    _isOnGround = false;
  }
  if (movesAtAll(_velocity - _terminalVelocity)) {
    _velocity = _velocity + _acceleration * dt;
    for (float kwVec3f::*axis : kAxes) {
      // A negative product means the velocity has passed its terminal value. With acceleration
      // -10, terminal -20 and a velocity of -20.9 after the step, -10 * 0.9 is below 0 and the
      // velocity becomes -20. An axis without acceleration gives 0 and keeps its velocity.
      if (_acceleration.*axis * (_terminalVelocity.*axis - _velocity.*axis) < 0.0f) {
        _velocity.*axis = _terminalVelocity.*axis;
      }
    }
    if (_isOnGround && _velocity.z < 0.0f) _velocity.z = 0.0f;
  }
  if (movesAtAll(_velocity)) {
    position = position + _velocity * dt;
    placed.setOrigin(PhysicsInteropt::toPhysicsVector(position));
  }
  kwVec3f standing = position - _offset - kwVec3f(0.0f, 0.0f, _internalZOffset);
  if (below) {
    // Exactly at the ground height neither branch runs and _isOnGround keeps its value.
    if (standing.z < _groundHeight) {
      standing.z = _groundHeight;
      _isOnGround = true;
    } else if (standing.z > _groundHeight) {
      _isOnGround = false;
    }
  }
  placed.setRotation(rotation);
  _ghostObject->setWorldTransform(placed);
  if (entity != nullptr) entity->setPosition(standing, TES_PARENT);
}

// Turns each acceleration that leads away from its terminal velocity. Velocity 5, terminal 0 and
// acceleration 2 give 2 * (0 - 5) = -10, so the acceleration becomes -2. Otherwise onUpdate would
// read the wrong sign as an overshoot and jump to the terminal velocity in one update.
void PhysicsControllerComponent::correctAccelerationSigns() {
  for (float kwVec3f::*axis : kAxes) {
    if (_acceleration.*axis * (_terminalVelocity.*axis - _velocity.*axis) < 0.0f) {
      _acceleration.*axis = -_acceleration.*axis;
    }
  }
}

void PhysicsControllerComponent::applyMotion(const kwVec3f& velocity, const kwVec3f& acceleration,
                                             const kwVec3f& terminalVelocity) {
  // Tested together before anything is stored, so one bad value leaves the whole motion unchanged.
  // The velocity is then set first, because the sign correction compares against it.
  if (!physicsFinite(velocity) || !physicsFinite(acceleration) || !physicsFinite(terminalVelocity)) return;
  _velocity = velocity;
  applyMotion(acceleration, terminalVelocity);
}

void PhysicsControllerComponent::applyMotion(const kwVec3f& acceleration, const kwVec3f& terminalVelocity) {
  if (!physicsFinite(acceleration) || !physicsFinite(terminalVelocity)) return;
  _acceleration = acceleration;
  _terminalVelocity = terminalVelocity;
  correctAccelerationSigns();
}

// Moves entity and ghost together; if the entity moved alone, the next onUpdate would put it back
// at the ghost's place. The velocity is not touched.
void PhysicsControllerComponent::setPosition(const kwVec3f& position) {
  if (!physicsFinite(position)) return;
  if (Entity* entity = getEntity()) entity->setPosition(position, TES_PARENT);
  if (_ghostObject == nullptr) return;
  btTransform placed = _ghostObject->getWorldTransform();
  placed.setOrigin(PhysicsInteropt::toPhysicsVector(position + _offset + kwVec3f(0.0f, 0.0f, _internalZOffset)));
  _ghostObject->setWorldTransform(placed);
}
