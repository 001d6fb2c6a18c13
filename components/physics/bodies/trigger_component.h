#pragma once

#include "components/component/component.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/entity/entity.h"
#include "framework/systems_level/camera_system.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

class btPairCachingGhostObject;
class btCollisionObject;
class ColliderComponent;

// A volume that notices physics objects passing through it: a Bullet ghost
// in the level's physics world with the shape and offset of the entity's
// collider. Every run-state update turns the objects the ghost's pair
// cache holds (overlapping bounding boxes, not an exact shape test) into
// the entities inside this frame, and sends enter and exit messages to the
// entities that came or went and to the trigger's own entity. Without
// `_allowCollision` the ghost has no contact response: bodies pass through.
//
// The ghost is made by onCreate, so only a trigger constructed while the
// game runs (a clone) has one; a loaded master never touches the physics
// world. A disabled trigger is out of the world and keeps its lists; it
// reads its collider's shape again when it is enabled (the collider may
// have rebuilt or dropped its shape meanwhile). Main thread only.

// Sent to an entity that entered a trigger (sender: the trigger's entity).
class EnterTriggerMessage : public Message {
  KW_CLASS(EnterTriggerMessage, Message, KW_NO_FIELDS)
 public:
  explicit EnterTriggerMessage(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
};

// Sent to an entity that left a trigger.
class ExitTriggerMessage : public Message {
  KW_CLASS(ExitTriggerMessage, Message, KW_NO_FIELDS)
 public:
  explicit ExitTriggerMessage(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
};

#define KW_FIELDS_EntityEnterTriggerMessage(F) \
  F(_enterEntity, Core::kwObjectRefMetaField, Core::kwRefersTo<Entity>())

// Sent to the trigger's own entity, naming the entity that entered.
class EntityEnterTriggerMessage : public Message {
  KW_CLASS(EntityEnterTriggerMessage, Message, KW_FIELDS_EntityEnterTriggerMessage)
 public:
  explicit EntityEnterTriggerMessage(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
  void userRelease() override;
  void setEnterEntity(Entity* entity);
  Entity* _enterEntity = nullptr;  // counted
};

#define KW_FIELDS_EntityExitTriggerMessage(F) \
  F(_exitEntity, Core::kwObjectRefMetaField, Core::kwRefersTo<Entity>())

// Sent to the trigger's own entity, naming the entity that left.
class EntityExitTriggerMessage : public Message {
  KW_CLASS(EntityExitTriggerMessage, Message, KW_FIELDS_EntityExitTriggerMessage)
 public:
  explicit EntityExitTriggerMessage(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
  void userRelease() override;
  void setExitEntity(Entity* entity);
  Entity* _exitEntity = nullptr;  // counted
};

// Raw pointers to Bullet collision objects (for reflection; nothing fills
// one).
class CollisionObjectList : public Core::kwTDataList<btCollisionObject*> {
  KW_CLASS_VIA(CollisionObjectList, Core::kwDataList, Core::kwTDataList<btCollisionObject*>, KW_NO_FIELDS)
  explicit CollisionObjectList(Core::kwMemoryPool* pool = nullptr) : Core::kwTDataList<btCollisionObject*>(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

#define KW_FIELDS_TriggerComponent(F)                                                                            \
  F(_allowCollision, Core::kwBoolMetaField)                                                                       \
  F(_isInPhysicsWorld, Core::kwBoolMetaField, Core::kwNotPersistent())                                            \
  F(_ghostObject, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                                       \
  F(_entitiesInTrigger, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityHandleList>(), Core::kwConstruct(),    \
    Core::kwDestruct(), Core::kwNotPersistent())                                                                  \
  F(_entitiesInTriggerThisFrame, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityHandleList>(),                 \
    Core::kwConstruct(), Core::kwDestruct(), Core::kwNotPersistent())                                             \
  F(_entitiesToRemove, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityHandleList>(), Core::kwConstruct(),     \
    Core::kwDestruct(), Core::kwNotPersistent())                                                                  \
  F(_offset, Math::kwVec3fMetaField, Core::kwNotPersistent())

class TriggerComponent : public Component {
  KW_CLASS(TriggerComponent, Component, KW_FIELDS_TriggerComponent)
 public:
  explicit TriggerComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  void onCreate() override;
  void onInitialize() override;
  void onDeinitialize() override;
  void onDestroy() override;
  void onEnabled() override;
  void onDisabled() override;
  // The overlap evaluation with its messages.
  void onUpdate(float step) override;
  // Only the ghost's placement.
  void onSystemUpdate(float step) override;
  void onComponentAdded(Component* component) override;
  void onComponentRemoved(Component* component) override;

  // The ghost takes the collider's shape and offset (null: the entity's
  // collider, if any); without a shape the physics system's empty shape.
  void setColliderShape(ColliderComponent* collider);
  // The ghost at the entity's world place (scale removed) plus `_offset`.
  void updateGhostTransform();

  bool _allowCollision = false;
  bool _isInPhysicsWorld = false;
  btPairCachingGhostObject* _ghostObject = nullptr;      // owned, run-time only
  EntityHandleList* _entitiesInTrigger = nullptr;           // counted, made with the component
  EntityHandleList* _entitiesInTriggerThisFrame = nullptr;  // counted, made with the component
  EntityHandleList* _entitiesToRemove = nullptr;            // counted, made with the component
  Math::kwVec3f _offset{0.0f, 0.0f, 0.0f};                 // engine units, from the collider

 private:
  void joinWorld();
  void leaveWorld();
};

// Gives the framework's class list the trigger classes and their bindings
// (the physics module calls it).
void installTriggerClasses();
