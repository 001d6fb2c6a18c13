#pragma once

#include <cstdint>

#include "components/component/component.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/localization/localization.h"
#include "framework/registration/framework_enums.h"
#include "framework/systems_level/camera_system.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

class btCollisionShape;
class ModelMeshStrider;
class MessageScaleUpdated;

// Collider components: each gives its entity one physics shape, built from
// its fields and the entity's world scale (engine units times the physics
// scale; the static plane takes its values as they stand). The collider
// owns the shape; the rigid body and the trigger read it and the offset
// (`_offset` + `_autoOffset`) and must read them again after a
// MessageColliderUpdated, which the collider sends to its own entity after
// every build or removal, whether a shape could be made or not.
//
// Every build starts by destroying the old shape. A capsule or cylinder
// whose axis is not CA_X..CA_Z, or a model collider whose collision file is
// not loaded, has no shape.

enum ColliderAxis : int { CA_X = 0, CA_Y = 1, CA_Z = 2 };

class ColliderComponent;

#define KW_FIELDS_MessageColliderUpdated(F) \
  F(_collider, Core::kwObjectRefMetaField, Core::kwRefersTo<ColliderComponent>(), Core::kwNotCounted())

// Sent by a collider to its own entity when its shape was made again or
// thrown away.
class MessageColliderUpdated : public Message {
  KW_CLASS(MessageColliderUpdated, Message, KW_FIELDS_MessageColliderUpdated)
 public:
  explicit MessageColliderUpdated(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
  ColliderComponent* _collider = nullptr;  // not counted
};

#define KW_FIELDS_ColliderComponent(F)                                             \
  F(_autoOffsetCenter, Core::kwBoolMetaField, Core::kwDefault(true))               \
  F(_offset, Math::kwVec3fMetaField)                                               \
  F(_collisionShape, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())     \
  F(_autoOffset, Math::kwVec3fMetaField, Core::kwNotPersistent())

class ColliderComponent : public Component {
  KW_CLASS(ColliderComponent, Component, KW_FIELDS_ColliderComponent)
 public:
  explicit ColliderComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void userRelease() override;

  void onPostInitialize() override;
  void onDeinitialize() override;
  void onComputeBounds(Math::kwVec3f& min, Math::kwVec3f& max, ComputeBoundPriorities& priority) override;
  bool getUpdateOffScreen() const override { return true; }

  // Builds the shape from the fields (destroying the old one first).
  virtual void createCollisionShape() = 0;
  virtual void destroyCollisionShape();

  Math::kwVec3f getOffset() const { return _offset + _autoOffset; }
  void notifyColliderUpdated();
  // The handler of MessageScaleUpdated: rebuild, then tell the entity.
  void onMessageScaleUpdated(MessageScaleUpdated* message);
  void rebuild() {
    createCollisionShape();
    notifyColliderUpdated();
  }

  // The entity's world scale, (1, 1, 1) without an entity.
  Math::kwVec3f getWorldScale() const;

  bool _autoOffsetCenter = true;
  Math::kwVec3f _offset{0.0f, 0.0f, 0.0f};  // engine units
  btCollisionShape* _collisionShape = nullptr;  // owned
  Math::kwVec3f _autoOffset{0.0f, 0.0f, 0.0f};  // engine units, from the last build
};

#define KW_FIELDS_BoxColliderComponent(F) \
  F(_size, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(20.0f, 20.0f, 20.0f)))

class BoxColliderComponent : public ColliderComponent {
  KW_CLASS(BoxColliderComponent, ColliderComponent, KW_FIELDS_BoxColliderComponent)
 public:
  explicit BoxColliderComponent(Core::kwMemoryPool* pool = nullptr) : ColliderComponent(pool) {}
  void createCollisionShape() override;
  Math::kwVec3f _size{20.0f, 20.0f, 20.0f};
};

#define KW_FIELDS_AxisColliderComponent(F)                          \
  F(_height, Core::kwFloatMetaField, Core::kwDefault(100.0f))       \
  F(_radius, Core::kwFloatMetaField, Core::kwDefault(30.0f))        \
  F(_upAxis, Core::kwEnumMetaField, Core::kwEnumOf{&getColliderAxisMetaEnum}, Core::kwDefault<int>(CA_Z))

class CapsuleColliderComponent : public ColliderComponent {
  KW_CLASS(CapsuleColliderComponent, ColliderComponent, KW_FIELDS_AxisColliderComponent)
 public:
  explicit CapsuleColliderComponent(Core::kwMemoryPool* pool = nullptr) : ColliderComponent(pool) {}
  void createCollisionShape() override;
  float _height = 100.0f;  // the straight part
  float _radius = 30.0f;
  int32_t _upAxis = CA_Z;
};

class CylinderColliderComponent : public ColliderComponent {
  KW_CLASS(CylinderColliderComponent, ColliderComponent, KW_FIELDS_AxisColliderComponent)
 public:
  explicit CylinderColliderComponent(Core::kwMemoryPool* pool = nullptr) : ColliderComponent(pool) {}
  void createCollisionShape() override;
  // `_height` times the world scale along the axis; `_radius` times the mean
  // of the two across it (the fields unchanged for an unknown axis).
  float getScaledHeight() const;
  float getScaledRadius() const;
  // A changed value is stored and the shape rebuilt (one message); the
  // value it has already does nothing.
  void setRadius(float radius);
  void setHeight(float height);
  float _height = 100.0f;
  float _radius = 30.0f;
  int32_t _upAxis = CA_Z;
};

#define KW_FIELDS_SphereColliderComponent(F) F(_radius, Core::kwFloatMetaField, Core::kwDefault(30.0f))

class SphereColliderComponent : public ColliderComponent {
  KW_CLASS(SphereColliderComponent, ColliderComponent, KW_FIELDS_SphereColliderComponent)
 public:
  explicit SphereColliderComponent(Core::kwMemoryPool* pool = nullptr) : ColliderComponent(pool) {}
  void createCollisionShape() override;
  float _radius = 30.0f;
};

#define KW_FIELDS_StaticPlaneColliderComponent(F)                                     \
  F(_normal, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 0.0f, 1.0f))) \
  F(_distance, Core::kwFloatMetaField)

// Its normal and distance go to the world as they stand: `_distance` is in
// physics units, and neither scale applies.
class StaticPlaneColliderComponent : public ColliderComponent {
  KW_CLASS(StaticPlaneColliderComponent, ColliderComponent, KW_FIELDS_StaticPlaneColliderComponent)
 public:
  explicit StaticPlaneColliderComponent(Core::kwMemoryPool* pool = nullptr) : ColliderComponent(pool) {}
  void createCollisionShape() override;
  Math::kwVec3f _normal{0.0f, 0.0f, 1.0f};
  float _distance = 0.0f;
};

// Gives the framework's class list the collider classes (the physics module
// calls it).
void installColliderClasses();
