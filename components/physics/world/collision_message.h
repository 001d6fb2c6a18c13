#pragma once

#include "components/physics/bodies/physics_bodies.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/systems_level/camera_system.h"
#include "script/values/script_values.h"

class Entity;

// The message of a new contact, one to each of the two entities, naming the
// other one. The physics world fills the entity and the body only.
//
// `_otherBody` is declared as a rigid body (it may be a character
// controller) and holds no reference: it is read through a weak link, so a
// message kept after the body was released reads null there.

#define KW_FIELDS_CollisionMessage(F)                                                                 \
  F(_otherEntity, Core::kwObjectRefMetaField, Core::kwRefersTo<Entity>())                              \
  F(_otherBody, Core::kwObjectRefMetaField, Core::kwRefersTo<RigidBodyComponent>(), Core::kwNotCounted(), \
    Core::kwNotPersistent())                                                                           \
  F(_normal, Core::kwObjectRefMetaField, Core::kwRefersTo<Vector3>())                                  \
  F(_worldPos, Core::kwObjectRefMetaField, Core::kwRefersTo<Vector3>())                                \
  F(_depth, Core::kwFloatMetaField)

class CollisionMessage : public Message {
  KW_CLASS(CollisionMessage, Message, KW_FIELDS_CollisionMessage)
 public:
  explicit CollisionMessage(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
  void userRelease() override;

  // The other body while it exists, else null.
  Component* getOtherBody() const { return _otherBodyLink.get(); }
  // Names the body (no reference taken).
  void setOtherBody(Component* body) {
    _otherBodyLink = PhysicsBodyLink(body);
    _otherBody = body;
  }
  // Counted.
  void setOtherEntity(Entity* entity);

  Entity* _otherEntity = nullptr;  // counted
  // Not counted: the reflected view of the link (read getOtherBody).
  Component* _otherBody = nullptr;
  Vector3* _normal = nullptr;    // counted; not filled by the physics world
  Vector3* _worldPos = nullptr;  // counted; not filled by the physics world
  float _depth = 0.0f;

 private:
  PhysicsBodyLink _otherBodyLink;
};
