#pragma once

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

class btCollisionShape;

// Shapes made by object files and scripts: each makes its Bullet shape when
// it is instantiated (after construction or loading) and deletes it when it
// is released.

#define KW_FIELDS_CollisionShape(F) F(_collisionShape, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())

class CollisionShape : public Core::kwObject {
  KW_CLASS(CollisionShape, Core::kwObject, KW_FIELDS_CollisionShape)
 public:
  explicit CollisionShape(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;
  btCollisionShape* _collisionShape = nullptr;  // owned
};

#define KW_FIELDS_CapsuleCollisionShape(F)                       \
  F(_radius, Core::kwFloatMetaField, Core::kwDefault(1.0f))      \
  F(_height, Core::kwFloatMetaField, Core::kwDefault(1.0f))

// A capsule along y; both sizes in thousandths of a physics unit.
class CapsuleCollisionShape : public CollisionShape {
  KW_CLASS(CapsuleCollisionShape, CollisionShape, KW_FIELDS_CapsuleCollisionShape)
 public:
  explicit CapsuleCollisionShape(Core::kwMemoryPool* pool = nullptr) : CollisionShape(pool) {}
  void userInstantiate(bool loaded) override;
  float _radius = 1.0f;
  float _height = 1.0f;
};

#define KW_FIELDS_SphereCollisionShape(F) F(_radius, Core::kwFloatMetaField, Core::kwDefault(1.0f))

// A sphere; its radius in physics units.
class SphereCollisionShape : public CollisionShape {
  KW_CLASS(SphereCollisionShape, CollisionShape, KW_FIELDS_SphereCollisionShape)
 public:
  explicit SphereCollisionShape(Core::kwMemoryPool* pool = nullptr) : CollisionShape(pool) {}
  void userInstantiate(bool loaded) override;
  float _radius = 1.0f;
};
