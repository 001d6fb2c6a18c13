/*
 * Builds Bullet point-to-point joints for entities and keeps them in step with the component's
 * life. onStart has the Constraint object create its joint from the entity's rigid body, lists the
 * component as joined and, when enabled, hands the joint to the physics system. Disabling takes
 * the joint out of the world but keeps it built, while deinitialising or destroying the component
 * also deletes it. The shared list lets a rigid body find and drop the joints that hold on to it,
 * whichever entity's component built them.
 */
#include "components/physics/bodies/constraint_component.h"

#include <algorithm>
#include <vector>

#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "components/physics/bodies/physics_bodies.h"
#include "components/physics/physics_system.h"
#include "components/physics/world/bullet_memory.h"
#include "framework/entity/entity.h"
#include "framework/registration/framework_classes.h"

namespace {

// Constraint components whose joint is built (in the world or not).
std::vector<ConstraintComponent*>& joinedComponents() {
  // Holds plain pointers that keep nothing alive, so a component has to be taken off before it is
  // released.
  static std::vector<ConstraintComponent*> list;
  return list;
}

// Safe to repeat: a second add makes no duplicate, and removing an unlisted component does
// nothing.
void noteJoined(ConstraintComponent* c, bool joined) {
  auto& list = joinedComponents();
  auto found = std::find(list.begin(), list.end(), c);
  if (joined && found == list.end()) list.push_back(c);
  if (!joined && found != list.end()) list.erase(found);
}

PhysicsSystem* physicsOf(const ConstraintComponent* c) {
  // The rigid body's way to the system (tests over a stand-in level replace it).
  Level* level = c->getLevel();
  if (level == nullptr) return nullptr;
  // When set, the replacement answers alone and the entity needs no rigid body component.
  // Otherwise the system comes from the sibling rigid body, and is null without one.
  if (RigidBodyComponent::physicsOfLevel != nullptr) return RigidBodyComponent::physicsOfLevel(level);
  auto* body = static_cast<RigidBodyComponent*>(c->getComponent(RigidBodyComponent::getClassMetaSafe()));
  return body != nullptr ? body->getPhysicsSystem() : nullptr;
}

}  // namespace

KW_REGISTER_CLASS(Constraint, KW_FIELDS_Constraint, Core::kwAbstract{})
KW_REGISTER_CLASS(PointConstraint, KW_FIELDS_JointConstraint)
KW_REGISTER_CLASS(HingeConstraint, KW_FIELDS_JointConstraint)
KW_REGISTER_CLASS(ConstraintComponent, KW_FIELDS_ConstraintComponent)

void installConstraintClasses() {
  installFrameworkClass("Constraint", &Constraint::getClassMetaSafe);
  installFrameworkClass("PointConstraint", &PointConstraint::getClassMetaSafe);
  installFrameworkClass("HingeConstraint", &HingeConstraint::getClassMetaSafe);
  installFrameworkClass("ConstraintComponent", &ConstraintComponent::getClassMetaSafe);
}

// ---- Constraints ----

void Constraint::userRelease() {
  destroyConstraint();
  Core::kwObject::userRelease();
}

void Constraint::destroyConstraint() {
  // The joint refers to the fixed body, so it is deleted first. Clearing both pointers makes a
  // repeated call harmless.
  delete _constraint;
  _constraint = nullptr;
  delete _fixedBody;
  _fixedBody = nullptr;
}

bool Constraint::joins(const btRigidBody* body) const {
  // Either end counts, so a joint built by one entity is also found through the other entity's
  // body.
  return _constraint != nullptr && body != nullptr &&
         (&_constraint->getRigidBodyA() == body || &_constraint->getRigidBodyB() == body);
}

void PointConstraint::create(Entity* entity, RigidBodyComponent* body) {
  // Any earlier joint goes first, so the early return below leaves none behind. The caller must
  // already have taken it out of the world.
  destroyConstraint();
  if (entity == nullptr || body == nullptr || body->_rigidBody == nullptr) return;
  installBulletAllocator();
  const btVector3 pivot(_pivotInEntity.x, _pivotInEntity.y, _pivotInEntity.z);
  btRigidBody* other = nullptr;
  if (auto* otherEntity = static_cast<Entity*>(_otherEntity.getObject())) {
    // A handle to something other than an entity, or to this same entity, leaves `other` null and
    // so gives a joint to the world.
    if (otherEntity->isOfType(Entity::getClassMetaSafe()) && otherEntity != entity) {
      auto* otherBody =
          static_cast<RigidBodyComponent*>(otherEntity->getComponent(RigidBodyComponent::getClassMetaSafe()));
      if (otherBody != nullptr) other = otherBody->_rigidBody;
    }
  }
  if (other != nullptr) {
    const btVector3 otherPivot(_pivotInOtherEntity.x, _pivotInOtherEntity.y, _pivotInOtherEntity.z);
    _constraint = new btPoint2PointConstraint(*body->_rigidBody, *other, pivot, otherPivot);
  } else {
    // Held at the pivot's place in the world, as it stands now.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
    // Zero mass makes the body static, so the solver moves only the entity's end. It is never
    // added to a world here.
    _fixedBody = new btRigidBody(info);
    // The fixed body sits at the identity transform, so its local pivot equals the world point. An
    // unrotated body centred at (10, 0, 5) with pivot (0, 0, 2) is held at (10, 0, 7).
    const btVector3 worldPivot = body->_rigidBody->getCenterOfMassTransform()(pivot);
    _constraint = new btPoint2PointConstraint(*body->_rigidBody, *_fixedBody, pivot, worldPivot);
  }
}

// ---- The component ----

void ConstraintComponent::userRelease() {
  // Must precede the release, or dropJointsOn could follow a pointer to a dead component.
  noteJoined(this, false);
  Core::kwObjectReleaseAndClear(_constraint);
  Component::userRelease();
}

void ConstraintComponent::removeAndDestroy() {
  if (_constraint == nullptr) return;
  if (_isInPhysicsWorld) {
    // Comes before destroyConstraint, since the world would otherwise keep a pointer to a deleted
    // joint.
    if (PhysicsSystem* physics = physicsOf(this)) physics->removeConstraint(_constraint->_constraint);
  }
  _isInPhysicsWorld = false;
  noteJoined(this, false);
  _constraint->destroyConstraint();
}

void ConstraintComponent::onInitialize() {
  Component::onInitialize();
  if (_isInPhysicsWorld && physicsOf(this) != nullptr) removeAndDestroy();
}

void ConstraintComponent::onStart() {
  Component::onStart();
  Entity* entity = getEntity();
  if (entity == nullptr || _constraint == nullptr) return;
  auto* body = static_cast<RigidBodyComponent*>(getComponent(RigidBodyComponent::getClassMetaSafe()));
  if (body == nullptr) return;
  if (_isInPhysicsWorld && _constraint->_constraint != nullptr) return;  // already joined
  _constraint->create(entity, body);
  // Listed even when disabled: a joint outside the world still refers to its bodies and must be
  // dropped with them.
  noteJoined(this, _constraint->_constraint != nullptr);
  // A disabled component stops here with its joint built, and onEnabled adds it later.
  if (_isInPhysicsWorld || !getEnabled()) return;
  if (PhysicsSystem* physics = physicsOf(this)) {
    physics->addConstraint(_constraint->_constraint, _constraint->allowCollisionsBetweenLinkedBodies());
    _isInPhysicsWorld = true;
  }
}

void ConstraintComponent::onDeinitialize() {
  removeAndDestroy();
  Component::onDeinitialize();
}

void ConstraintComponent::onDestroy() {
  removeAndDestroy();
  Component::onDestroy();
}

void ConstraintComponent::onEnabled() {
  Component::onEnabled();
  if (_isInPhysicsWorld || _constraint == nullptr || _constraint->_constraint == nullptr) return;
  if (PhysicsSystem* physics = physicsOf(this)) {
    _isInPhysicsWorld = true;
    physics->addConstraint(_constraint->_constraint, _constraint->allowCollisionsBetweenLinkedBodies());
  }
}

void ConstraintComponent::onDisabled() {
  Component::onDisabled();
  if (!_isInPhysicsWorld || _constraint == nullptr || _constraint->_constraint == nullptr) return;
  if (PhysicsSystem* physics = physicsOf(this)) physics->removeConstraint(_constraint->_constraint);
  _isInPhysicsWorld = false;
}

void ConstraintComponent::dropJointsOn(const btRigidBody* body) {
  if (body == nullptr) return;
  // The list changes as joints are dropped.
  std::vector<ConstraintComponent*> joined = joinedComponents();
  for (ConstraintComponent* c : joined) {
    // removeAndDestroy edits the shared list through noteJoined, which would invalidate a loop
    // running over the list itself.
    if (c->_constraint != nullptr && c->_constraint->joins(body)) c->removeAndDestroy();
  }
}
