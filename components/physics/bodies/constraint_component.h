#pragma once

#include "components/component/component.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

class btTypedConstraint;
class btRigidBody;
class Entity;
class RigidBodyComponent;

// A joint of the entity's rigid body to the world or to another entity's
// body, described by a Constraint object of the level's file. Pivots are
// physics units, as stored.

#define KW_FIELDS_Constraint(F) F(_constraint, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())

class Constraint : public Core::kwObject {
  KW_CLASS(Constraint, Core::kwObject, KW_FIELDS_Constraint)
 public:
  explicit Constraint(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;
  virtual void create(Entity* entity, RigidBodyComponent* body) = 0;
  // Deletes the physics joint (the object's own destroy frees the object).
  virtual void destroyConstraint();
  virtual bool allowCollisionsBetweenLinkedBodies() const = 0;
  // Whether the physics constraint joins this body.
  bool joins(const btRigidBody* body) const;

  btTypedConstraint* _constraint = nullptr;  // owned, run-time only

 protected:
  // The fixed body a joint to the world holds on to (owned: Bullet's shared
  // one would outlive the physics memory).
  btRigidBody* _fixedBody = nullptr;
};

#define KW_FIELDS_JointConstraint(F)                                                        \
  F(_pivotInEntity, Math::kwVec3fMetaField)                                                 \
  F(_pivotInOtherEntity, Math::kwVec3fMetaField)                                            \
  F(_otherEntity, Core::kwHandleMetaField, Core::kwRefersTo<Entity>())                      \
  F(_allowCollisionsBetweenLinkedEntities, Core::kwBoolMetaField)

// A ball joint at the pivots; with no other body (no handle, an unresolved
// one, no rigid body there or one without its body yet) a joint to a fixed
// point of the world.
class PointConstraint : public Constraint {
  KW_CLASS(PointConstraint, Constraint, KW_FIELDS_JointConstraint)
 public:
  explicit PointConstraint(Core::kwMemoryPool* pool = nullptr) : Constraint(pool) {}
  void create(Entity* entity, RigidBodyComponent* body) override;
  bool allowCollisionsBetweenLinkedBodies() const override { return _allowCollisionsBetweenLinkedEntities; }
  Math::kwVec3f _pivotInEntity{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _pivotInOtherEntity{0.0f, 0.0f, 0.0f};
  Core::kwHandle _otherEntity;
  bool _allowCollisionsBetweenLinkedEntities = false;
};

// Has its fields and builds nothing.
class HingeConstraint : public Constraint {
  KW_CLASS(HingeConstraint, Constraint, KW_FIELDS_JointConstraint)
 public:
  explicit HingeConstraint(Core::kwMemoryPool* pool = nullptr) : Constraint(pool) {}
  void create(Entity*, RigidBodyComponent*) override {}
  bool allowCollisionsBetweenLinkedBodies() const override { return false; }
  Math::kwVec3f _pivotInEntity{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _pivotInOtherEntity{0.0f, 0.0f, 0.0f};
  Core::kwHandle _otherEntity;
  bool _allowCollisionsBetweenLinkedEntities = false;
};

#define KW_FIELDS_ConstraintComponent(F)                                                  \
  F(_constraint, Core::kwObjectRefMetaField, Core::kwRefersTo<Constraint>())              \
  F(_isInPhysicsWorld, Core::kwBoolMetaField, Core::kwNotPersistent())

// Builds its joint when the entity starts running; the joint leaves the
// world and is destroyed when the component is deinitialised or destroyed,
// and when either joined body leaves the world.
class ConstraintComponent : public Component {
  KW_CLASS(ConstraintComponent, Component, KW_FIELDS_ConstraintComponent)
 public:
  explicit ConstraintComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void userRelease() override;

  void onCreate() override {}
  void onInitialize() override;
  void onStart() override;
  void onDeinitialize() override;
  void onDestroy() override;
  void onEnabled() override;
  void onDisabled() override;

  // Takes out and destroys every joint on the body (called by a rigid body
  // before its body leaves the world).
  static void dropJointsOn(const btRigidBody* body);

  Constraint* _constraint = nullptr;  // counted
  bool _isInPhysicsWorld = false;

 private:
  void removeAndDestroy();
};

void installConstraintClasses();
