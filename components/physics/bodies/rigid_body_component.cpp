/*
 * Gives an entity a Bullet rigid body and keeps the two in step. onInitialize checks the fields
 * and builds the body, onPostInitialize places it, sets its gravity and adds it to the world, and
 * onEnabled and onDisabled move it in and out later. EntityMotionState carries the pose between
 * entity and body, with the collider's offset added one way and taken off the other. updateBody is
 * the central step: it runs whenever the collider changes and renews shape, mass and inertia with
 * the body out of the world. A null _rigidBody is a normal state, and the operations then do
 * nothing.
 */
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include "components/physics/bodies/constraint_component.h"
#include "components/physics/bodies/entity_motion_state.h"
#include "components/physics/bodies/physics_bodies.h"
#include "components/physics/colliders/collider_components.h"
#include "components/physics/physics_filters.h"
#include "components/physics/world/bullet_memory.h"
#include "components/physics/world/physics_interop.h"
#include "components/physics/world/physics_values.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/report.h"
#include "framework/entity/entity.h"
#include "framework/level/level.h"

namespace {

// Meta function behind the onMessageColliderUpdated message. The message itself is not needed,
// because updateBody fetches the entity's current collider.
void colliderUpdatedFunction(Core::kwObject* self, Core::kwObject*) {
  static_cast<RigidBodyComponent*>(self)->updateBody();
}

// Runs as a class step at registration. It adds the message handler and hooks the two gravity
// fields, so that a change made through the meta system reaches the body just as the script
// setters do.
void addRigidBodySteps(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&colliderUpdatedFunction)}};
  // The null entry ends the list; a further function needs its record and its name at the same
  // position in both arrays.
  static const char* const names[] = {"onMessageColliderUpdated", nullptr};
  meta->addMetaFunctions(records, names);
  for (const char* name : {"_worldGravityEnabled", "_localGravity"}) {
    if (Core::kwMetaField* field = meta->getMetaFieldByName(name)) {
      // Both fields share one handler, since applyGravity reads them together. A field that is not
      // found is skipped.
      field->setInvFunction(&RigidBodyComponent::gravityChanged);
    }
  }
}

// Takes a const component yet returns a body that can be changed: the constness covers the pointer
// member, not what it points to.
btRigidBody* bodyOf(const RigidBodyComponent* c) { return c->_rigidBody; }

// The largest mass a body takes. Bullet multiplies masses by squared
// lengths (inertia) and by speeds (impulses) in floats: far above this, a
// contact with a light body overflows and turns both bodies into NaN.
constexpr float kLargestMass = 1e9f;

std::string vectorText(const Math::kwVec3f& v) {
  // With %g a float takes at most 12 characters, as in -1.17549e-38, so three of them with
  // brackets, separators and the final zero need 43 of the 96.
  char text[96];
  std::snprintf(text, sizeof(text), "(%g, %g, %g)", double(v.x), double(v.y), double(v.z));
  return text;
}

std::string numberText(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", double(v));
  return text;
}

// Zero passes and means a body that forces do not move; negative values and infinity fail.
bool isMass(float mass) { return mass >= 0.0f && mass <= kLargestMass; }  // false for NaN

// The first field of a body from a level file that cannot make a body:
// its name, its value and what it must be; null when all can.
struct BadField {
  // Points to string literals, as rule does, so neither is freed. A null here is the sign that
  // nothing is wrong.
  const char* field = nullptr;
  std::string value;
  const char* rule = nullptr;
};
// Stops at the first bad field, so one level entity yields one report. For example, a dynamic body
// with _mass 2e9 gives {"_mass", "2e+09", "a mass from 0 to 1e9"}, while a static body with the
// same mass passes.
BadField badBodyField(const RigidBodyComponent& c) {
  // Checked first, because the mass rule below depends on the type. The test relies on eCT_Dynamic
  // being the lowest and eCT_Kinematic the highest value.
  if (c._collisionType < eCT_Dynamic || c._collisionType > eCT_Kinematic) {
    return {"_collisionType", std::to_string(c._collisionType), "eCT_Dynamic, eCT_Static or eCT_Kinematic"};
  }
  // A static body takes mass 0 whatever the field says.
  if (c._collisionType != eCT_Static && !isMass(c._mass)) return {"_mass", numberText(c._mass), "a mass from 0 to 1e9"};
  const std::pair<const char*, float> numbers[] = {{"_friction", c._friction},
                                                   {"_restitution", c._restitution},
                                                   {"_linearSleepingThreshold", c._linearSleepingThreshold},
                                                   {"_angularSleepingThreshold", c._angularSleepingThreshold}};
  // Finiteness is the whole test here, so a negative friction or threshold passes.
  for (const auto& [field, value] : numbers) {
    if (!physicsFinite(value)) return {field, numberText(value), "a finite number"};
  }
  const std::pair<const char*, Math::kwVec3f> vectors[] = {
      {"_linearFactor", c._linearFactor}, {"_angularFactor", c._angularFactor}, {"_localGravity", c._localGravity}};
  for (const auto& [field, value] : vectors) {
    if (!physicsFinite(value)) return {field, vectorText(value), "finite"};
  }
  // The default BadField has a null field, which onInitialize reads as "go on".
  return {};
}

// The pointer belongs to the entity's name, so use it at once and do not keep it. An entity that
// is missing and one with an empty name both give "(unnamed)".
const char* entityName(const Component& c) {
  const Entity* entity = c.getEntity();
  return entity != nullptr && !entity->_name.isEmpty() ? entity->_name.c_str() : "(unnamed)";
}

// The cast holds because onInitialize is where _motionState is set, and it stores an
// EntityMotionState.
EntityMotionState* motionOf(const RigidBodyComponent* c) { return static_cast<EntityMotionState*>(c->_motionState); }

// Callers set _isInPhysicsWorld themselves, before or without regard to the early return below.
// The flag can thus be true while the body waits for a shape, and the next updateBody then tries
// to add it again.
void addToWorld(RigidBodyComponent* c, PhysicsSystem* physics) {
  // A collider that refused its data (and said so) has no shape: the body
  // stays out of the world until the collider makes one.
  const auto* collider = static_cast<const ColliderComponent*>(c->getComponent(ColliderComponent::getClassMetaSafe()));
  // An entity with no collider at all does go in, with the empty shape that updateBody gave the
  // body.
  if (collider != nullptr && collider->_collisionShape == nullptr) return;
  const Entity* entity = c->getEntity();
  // Type and mask are read from the entity at each call, so a body that rejoins gets the filter
  // bits the entity has by then.
  physics->addRigidBody(c->_rigidBody, toPhysicsFilterBits(static_cast<uint32_t>(getPhysicsTypeOf(entity))),
                        toPhysicsFilterBits(getPhysicsMaskOf(entity)));
}

// Bullet's triangle-mesh shape type: no inertia from it.
constexpr int kTriangleMeshShapeType = TRIANGLE_MESH_SHAPE_PROXYTYPE;

// Re-synchronises the body from the entity: the motion state places it
// again, and it stands still.
void resynchronise(btRigidBody* body, btMotionState* motion) {
  // The transform is read once more below because it has to go into the interpolation transform
  // too. Bullet derives the pose it reports to the motion state from that one, and an old value
  // there would move the entity back.
  body->setMotionState(motion);
  btTransform t;
  motion->getWorldTransform(t);
  body->setWorldTransform(t);
  body->setInterpolationWorldTransform(t);
  body->setLinearVelocity(btVector3(0, 0, 0));
  body->setAngularVelocity(btVector3(0, 0, 0));
  // Without force, Bullet wakes dynamic bodies and leaves static and kinematic ones as they are.
  body->activate(false);
}

}  // namespace

KW_REGISTER_CLASS(RigidBodyComponent, KW_FIELDS_RigidBodyComponent, Core::kwClassStep{&addRigidBodySteps})

// ---- The motion state ----

void EntityMotionState::getWorldTransform(btTransform& worldTrans) const {
  // Without an entity the body stands at the origin, moved by the offset.
  worldTrans.setIdentity();
  if (_entity != nullptr) worldTrans = PhysicsInteropt::entityToPhysicsTransform(_entity);
  worldTrans.getOrigin() += PhysicsInteropt::toPhysicsVector(PhysicsInteropt::turnOffset(_entity, _offset));
}

void EntityMotionState::setWorldTransform(const btTransform& worldTrans) {
  if (_entity == nullptr) return;
  Math::kwQuaternionf orientation;
  Math::kwVec3f position;
  PhysicsInteropt::toEngineTransform(worldTrans, orientation, position);
  // Reverses the addition in getWorldTransform. For an unturned, unscaled entity at x 10 with
  // offset 2 the body stands at 12, and 12 - 2 puts the entity back at 10.
  position = position - PhysicsInteropt::turnOffset(_entity, _offset);
  _entity->setPosition(position, TES_PARENT);
  // With the flag off the body may still turn in the simulation, but the entity keeps its own
  // orientation.
  if (_applyOrientation) _entity->setOrientation(orientation, TES_PARENT);
}

// ---- The component ----

PhysicsSystem* RigidBodyComponent::getPhysicsSystem() const {
  // Null when the component is in no level; the callers here check for it. The physicsOfLevel
  // hook, when set, takes precedence over the level's own pointer.
  Level* level = getLevel();
  if (level == nullptr) return nullptr;
  return physicsOfLevel != nullptr ? physicsOfLevel(level) : level->_physics;
}

void RigidBodyComponent::onInitialize() {
  Component::onInitialize();
  PhysicsSystem* physics = getPhysicsSystem();
  // The second test makes a repeated call harmless to an existing body, which would otherwise be
  // replaced and leaked.
  if (physics == nullptr || _rigidBody != nullptr) return;
  // Data from a level file that cannot make a body gives one report and no
  // body (every operation then does nothing).
  if (const BadField bad = badBodyField(*this); bad.field != nullptr) {
    Core::kwReportError("Rigid body of entity \"%s\": %s %s is not %s; the entity has no body.", entityName(*this),
                        bad.field, bad.value.c_str(), bad.rule);
    return;
  }
  // Goes before the first Bullet object is made, so that memory is taken and later given back by
  // the same allocator.
  installBulletAllocator();
  auto* motion = new EntityMotionState(getEntity(), _applyOrientation);
  _motionState = motion;
  // Mass 0, the empty shape and zero inertia are placeholders; updateBody puts in the real values
  // a few lines down.
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, motion, physics->_emptyCollisionShape, btVector3(0, 0, 0));
  _rigidBody = new btRigidBody(info);
  const bool kinematic = _collisionType == eCT_Kinematic;
  // A kinematic body never sleeps, whatever _canSleep says. A dynamic body with _canSleep starts
  // as ACTIVE_TAG and may fall asleep later.
  _rigidBody->forceActivationState(_canSleep && !kinematic ? ACTIVE_TAG : DISABLE_DEACTIVATION);
  // Has to come before updateBody: setMassProps there adds Bullet's static flag for mass 0 and
  // clears it otherwise, and setting the flags afterwards would wipe that out.
  _rigidBody->setCollisionFlags(kinematic ? btCollisionObject::CF_KINEMATIC_OBJECT
                                : _collisionType == eCT_Static ? btCollisionObject::CF_STATIC_OBJECT
                                                               : 0);
  updateBody();
  _rigidBody->setFriction(_friction);
  _rigidBody->setRestitution(_restitution);
  _rigidBody->setSleepingThresholds(_linearSleepingThreshold, _angularSleepingThreshold);
  _rigidBody->setLinearFactor(PhysicsInteropt::copyVector(_linearFactor));
  _rigidBody->setAngularFactor(PhysicsInteropt::copyVector(_angularFactor));
  // The way back from a Bullet object to its component; TriggerComponent::onUpdate uses it to find
  // the entity of a body it overlaps.
  _rigidBody->setUserPointer(this);
}

// Rebuilds what depends on the collider: offset, shape, mass and inertia. It ends in
// resynchronise, so a moving body loses its velocity on every call.
void RigidBodyComponent::updateBody() {
  btRigidBody* body = bodyOf(this);
  if (body == nullptr) return;
  PhysicsSystem* physics = getPhysicsSystem();
  float mass = _collisionType == eCT_Static ? 0.0f : _mass;
  if (!isMass(mass)) {
    // A script set it since the body was made.
    const float kept = body->getInvMass() > 0.0f ? 1.0f / body->getInvMass() : 0.0f;
    Core::kwReportError("Rigid body of entity \"%s\": _mass %g is not a mass from 0 to 1e9; the body keeps its mass %g.",
                        entityName(*this), double(mass), double(kept));
    // Bullet stores the inverse mass: 0.5 gives back a mass of 2, and 0 stands for a body of mass
    // 0.
    mass = kept;
  }
  // Bullet takes a zero inertia as "cannot be turned". It stays zero for a missing or mesh shape
  // and for masses up to 0.001, so such a body moves but does not spin from torques.
  btVector3 inertia(0, 0, 0);
  btCollisionShape* shape = nullptr;
  if (auto* collider = static_cast<ColliderComponent*>(getComponent(ColliderComponent::getClassMetaSafe()))) {
    // A collider that refused its offset has reported it.
    if (physicsFinite(collider->getOffset())) motionOf(this)->_offset = collider->getOffset();
    shape = collider->_collisionShape;
    if (shape != nullptr && mass > 0.001f && shape->getShapeType() != kTriangleMeshShapeType) {
      shape->calculateLocalInertia(mass, inertia);
    }
  }
  // Reached without a collider and with one that has no shape; in the second case addToWorld still
  // keeps the body out.
  if (shape == nullptr && physics != nullptr) shape = physics->_emptyCollisionShape;
  // No pair may keep an algorithm made for the old shape: a body in the
  // world leaves it while its shape changes.
  const bool rejoin = _isInPhysicsWorld && physics != nullptr;
  if (rejoin) {
    // Joints go first, while the body they refer to is still in the world.
    ConstraintComponent::dropJointsOn(body);
    physics->removeRigidBody(body);
  }
  body->setCollisionShape(shape);
  body->setMassProps(mass, inertia);
  // Derives the world-space inertia from the local values that setMassProps has just stored, so it
  // has to follow that call.
  body->updateInertiaTensor();
  // Placed first, so that the world takes the body's bounds where it is.
  resynchronise(body, _motionState);
  if (rejoin) addToWorld(this, physics);
}

void RigidBodyComponent::gravityChanged(Core::kwObject* object) {
  // The meta system passes a plain object, so the type is checked before the cast.
  if (object != nullptr && object->isOfType(RigidBodyComponent::getClassMetaSafe())) {
    static_cast<RigidBodyComponent*>(object)->applyGravity();
  }
}

void RigidBodyComponent::applyGravity() {
  btRigidBody* body = bodyOf(this);
  if (body == nullptr) return;
  if (_worldGravityEnabled) {
    // Bullet's world overwrites the gravity of each dynamic body it adds unless this flag is set.
    // The flag therefore has to match the chosen gravity before the body joins.
    body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    // As the world gives bodies it adds: its gravity as it stands.
    PhysicsSystem* physics = getPhysicsSystem();
    body->setGravity(physics != nullptr ? PhysicsInteropt::copyVector(physics->_gravity) : btVector3(0, 0, 0));
  } else {
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // Local gravity is in engine units and is converted, whereas the world's gravity above is
    // copied as it is.
    body->setGravity(PhysicsInteropt::toPhysicsVector(_localGravity));
  }
}

void RigidBodyComponent::onPostInitialize() {
  Component::onPostInitialize();
  if (bodyOf(this) == nullptr) return;
  // The entity may have been moved since onInitialize, so the body takes its pose again before it
  // joins.
  resynchronise(_rigidBody, _motionState);
  applyGravity();
  if (!_isInPhysicsWorld && getEnabled()) {
    if (PhysicsSystem* physics = getPhysicsSystem()) {
      _isInPhysicsWorld = true;
      addToWorld(this, physics);
    }
  }
}

void RigidBodyComponent::onEnabled() {
  Component::onEnabled();
  // Before post-initialization the joining is left to onPostInitialize, which looks at getEnabled
  // itself.
  if (_isInPhysicsWorld || bodyOf(this) == nullptr || !hasFlags(kPostInitialized)) return;
  PhysicsSystem* physics = getPhysicsSystem();
  if (physics == nullptr) return;
  // The collider may have rebuilt or dropped its shape meanwhile.
  updateBody();
  // Set after updateBody, which would otherwise take the body for a member of the world and add it
  // there, ahead of the call below.
  _isInPhysicsWorld = true;
  addToWorld(this, physics);
}

void RigidBodyComponent::onDisabled() {
  Component::onDisabled();
  if (!_isInPhysicsWorld || bodyOf(this) == nullptr) return;
  _isInPhysicsWorld = false;
  // A joint must not stay in the world when one of its bodies leaves it.
  ConstraintComponent::dropJointsOn(_rigidBody);
  if (PhysicsSystem* physics = getPhysicsSystem()) physics->removeRigidBody(_rigidBody);
}

void RigidBodyComponent::onUpdate(float step) {
  Component::onUpdate(step);
  // Bullet skips sleeping bodies when it reads kinematic poses from their motion states. The force
  // argument is needed because an unforced activate ignores kinematic bodies.
  if (_collisionType == eCT_Kinematic && _rigidBody != nullptr) _rigidBody->activate(true);
}

void RigidBodyComponent::onComponentAdded(Component* component) {
  Component::onComponentAdded(component);
  if (component != nullptr && component->isOfType(ColliderComponent::getClassMetaSafe())) updateBody();
}

void RigidBodyComponent::onComponentRemoved(Component* component) {
  Component::onComponentRemoved(component);
  // The removed component is used for its type alone; updateBody asks the entity which collider it
  // has now.
  if (component != nullptr && component->isOfType(ColliderComponent::getClassMetaSafe())) updateBody();
}

void RigidBodyComponent::onDeinitialize() {
  if (_rigidBody != nullptr) {
    // No joint may outlive the body.
    ConstraintComponent::dropJointsOn(_rigidBody);
    if (_isInPhysicsWorld) {
      if (PhysicsSystem* physics = getPhysicsSystem()) physics->removeRigidBody(_rigidBody);
      _isInPhysicsWorld = false;
    }
    // The body goes before the motion state, because it holds a pointer to it.
    delete _rigidBody;
    _rigidBody = nullptr;
  }
  if (_motionState != nullptr) {
    delete motionOf(this);
    _motionState = nullptr;
  }
  Component::onDeinitialize();
}

void RigidBodyComponent::forceEntityPosition(const Math::kwVec3f& position) {
  if (_rigidBody == nullptr) return;
  if (Entity* entity = getEntity()) {
    // An equal position is not written again, but the body is still placed and stopped below.
    if (entity->getPosition(TES_PARENT) != position) entity->setPosition(position, TES_PARENT);
  }
  resynchronise(_rigidBody, _motionState);
}

void RigidBodyComponent::forceEntityOrientation(const Math::kwQuaternionf& orientation) {
  if (_rigidBody == nullptr) return;
  if (Entity* entity = getEntity()) {
    const Math::kwQuaternionf now = entity->getOrientation(TES_PARENT);
    // Compares the four numbers exactly, so q and -q count as different although they are the same
    // rotation; the entity is then simply written.
    if (now.x != orientation.x || now.y != orientation.y || now.z != orientation.z || now.w != orientation.w) {
      entity->setOrientation(orientation, TES_PARENT);
    }
  }
  resynchronise(_rigidBody, _motionState);
}

void RigidBodyComponent::setDamping(float linear, float angular) {
  // The values are not kept in a field, so a call without a body is lost. Bullet clamps both to 0
  // to 1.
  if (_rigidBody != nullptr) _rigidBody->setDamping(linear, angular);
}

void RigidBodyComponent::warp(const Math::kwVec3f& position) {
  if (_rigidBody == nullptr) return;
  // Starts from the current transform to keep the rotation; the velocity stays too, unlike in
  // forceEntityPosition. The position is the body's own, with no collider offset added.
  btTransform t = _rigidBody->getCenterOfMassTransform();
  t.setOrigin(PhysicsInteropt::toPhysicsVector(position));
  _rigidBody->setCenterOfMassTransform(t);
}

Math::kwVec3f RigidBodyComponent::getLinearVelocity() const {
  if (_rigidBody == nullptr) return Math::kwVec3f(0.0f, 0.0f, 0.0f);
  return PhysicsInteropt::toEngineVector(_rigidBody->getLinearVelocity());
}

void RigidBodyComponent::setLinearVelocity(const Math::kwVec3f& velocity) {
  if (_rigidBody != nullptr) _rigidBody->setLinearVelocity(PhysicsInteropt::toPhysicsVector(velocity));
}

void RigidBodyComponent::applyForce(const Math::kwVec3f& force, const Math::kwVec3f& relativePosition) {
  if (_rigidBody == nullptr) return;
  // Woken first, since Bullet does not integrate forces on a sleeping body. A force adds up until
  // the next step, while an impulse changes the velocity at once.
  _rigidBody->activate(true);
  _rigidBody->applyForce(PhysicsInteropt::copyVector(force), PhysicsInteropt::copyVector(relativePosition));
}

void RigidBodyComponent::applyCentralImpulse(const Math::kwVec3f& impulse) {
  if (_rigidBody == nullptr) return;
  _rigidBody->activate(true);
  // Acts at the centre of mass and causes no spin: an impulse of 10 on a mass of 2 changes the
  // speed by 5 when the linear factor is 1.
  _rigidBody->applyCentralImpulse(PhysicsInteropt::copyVector(impulse));
}

void RigidBodyComponent::applyImpulse(const Math::kwVec3f& impulse, const Math::kwVec3f& relativePosition) {
  if (_rigidBody == nullptr) return;
  _rigidBody->activate(true);
  // The relative position counts from the centre of mass along world axes; away from the centre
  // the impulse also turns the body.
  _rigidBody->applyImpulse(PhysicsInteropt::copyVector(impulse), PhysicsInteropt::copyVector(relativePosition));
}

void RigidBodyComponent::applyTorque(const Math::kwVec3f& torque) {
  if (_rigidBody == nullptr) return;
  _rigidBody->activate(true);
  _rigidBody->applyTorque(PhysicsInteropt::copyVector(torque));
}

void RigidBodyComponent::activate() {
  // Forced, so it reaches static and kinematic bodies as well.
  if (_rigidBody != nullptr) _rigidBody->activate(true);
}
