#pragma once

#include <cstdint>
#include <string>

#include "components/component/transform_component.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/entity/component_hash_table.h"
#include "math/aa_box.h"
#include "script/system/system_object.h"

class Level;
class SubLevel;
class Entity;

// Handles of entities (children, instances).
class EntityHandleList : public Core::kwHandleList {
  KW_CLASS(EntityHandleList, Core::kwHandleList, KW_NO_FIELDS)
  explicit EntityHandleList(Core::kwMemoryPool* pool = nullptr) : Core::kwHandleList(pool) {}
};

#define KW_FIELDS_EntityBounds(F)                                                                    \
  F(_localBounds, Core::kwObjectRefMetaField, Core::kwRefersTo<Math::kwAABox>(), Core::kwDestruct(), Core::kwConstruct(), \
    Core::kwReconstruct())                                                                           \
  F(_worldBounds, Core::kwObjectRefMetaField, Core::kwRefersTo<Math::kwAABox>(), Core::kwDestruct(), Core::kwConstruct(), \
    Core::kwReconstruct())

// An entity's box in its own space and in world space.
class EntityBounds : public Core::kwObject {
  KW_CLASS(EntityBounds, Core::kwObject, KW_FIELDS_EntityBounds)
 public:
  explicit EntityBounds(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Math::kwAABox* _localBounds = nullptr;  // counted
  Math::kwAABox* _worldBounds = nullptr;  // counted
};

// What an entity needs of the game tree that owns it: the sub-level's
// lists and its level, and the level's query system. The sub-level installs
// these when it is built; without them an entity has no level (never live).
struct EntityGameTree {
  // The sub-level's level, or null.
  Level* (*levelOf)(SubLevel* subLevel) = nullptr;
  // Appends the entity to the sub-level's `_entitiesToFlush` unless there.
  void (*appendToFlush)(SubLevel* subLevel, Entity* entity) = nullptr;
  // Appends the component to the sub-level's `_componentsToRemove` (kept
  // alive until the end of its walk).
  void (*appendComponentToRemove)(SubLevel* subLevel, Component* component) = nullptr;
  // Appends the entity to the sub-level's `_entitiesMoved` unless there.
  void (*appendMoved)(SubLevel* subLevel, Entity* entity) = nullptr;
  // Tells the sub-level's frame walk that the entity's flags changed.
  void (*flagsChanged)(SubLevel* subLevel, Entity* entity) = nullptr;
  // The level's query system: present and active; entity updates; removal.
  bool (*queryActive)(Level* level) = nullptr;
  bool (*hasQuery)(Level* level) = nullptr;
  void (*queryUpdateEntity)(Level* level, Entity* entity, const Math::kwVec3f& min, const Math::kwVec3f& max) =
      nullptr;
  void (*queryRemoveEntity)(Level* level, Entity* entity) = nullptr;
  // Whether a handle namespace is one of the archetype namespaces (compared
  // without case); none is without the archetype manager.
  bool (*isArchetypeNamespace)(const char* ns) = nullptr;
  // The level's camera system projects a world point to the screen; false
  // when the level has no camera system.
  bool (*worldToScreen)(Level* level, const Math::kwVec3f& world, Math::kwVec3f& screen) = nullptr;

  static EntityGameTree& get() {
    static EntityGameTree tree;
    return tree;
  }
};

// Bits of Entity::_flags and Entity::_runtimeFlags.
enum EntityFlags : uint8_t { kEntityEnabled = 1, kEntityUpdateOffScreen = 2, kEntityStatic = 4 };
enum EntityRuntimeFlags : uint8_t {
  kEntityCanUpdate = 1,
  kEntityIsMaster = 2,
  kEntityMultipleInstances = 4,
  kEntityIsOnScreen = 8,
  kEntityIsOnScreenThisFrame = 16,
};

#define KW_FIELDS_Entity(F)                                                                                   \
  F(_components, Core::kwObjectRefMetaField, Core::kwRefersTo<ComponentHashTable>(), Core::kwDestruct(), Core::kwConstruct(),     \
    Core::kwReconstruct())                                                                                    \
  F(_transformComponent, Core::kwObjectRefMetaField, Core::kwRefersTo<TransformComponent>(), Core::kwDestruct(), Core::kwConstruct(), \
    Core::kwReconstruct())                                                                                    \
  F(_propertiesComponent, Core::kwObjectRefMetaField, Core::kwRefersTo<PropertiesComponent>(), Core::kwDestruct(),                \
    Core::kwConstruct(), Core::kwReconstruct())                                                               \
  F(_parent, Core::kwHandleMetaField, Core::kwRefersTo<Entity>())                                             \
  F(_children, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityHandleList>(), Core::kwDestruct(), Core::kwConstruct(),         \
    Core::kwReconstruct())                                                                                    \
  F(_flags, Core::kwUnsignedCharMetaField, Core::kwDefault<uint8_t>(kEntityEnabled))                          \
  F(_runtimeFlags, Core::kwUnsignedCharMetaField,                                                             \
    Core::kwDefault<uint8_t>(kEntityCanUpdate | kEntityIsMaster | kEntityIsOnScreen), Core::kwNotPersistent()) \
  F(_pendingComponentCount, Core::kwUnsignedIntMetaField, Core::kwNotPersistent())                            \
  F(_masterOrInstance, Core::kwHandleMetaField, Core::kwRefersTo<Entity>(), Core::kwNotPersistent())          \
  F(_instances, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityHandleList>(), Core::kwDestruct(), Core::kwNotPersistent())    \
  F(_name, Core::kwStringMetaField, Core::kwNotPersistent())                                                  \
  F(_subLevel, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotCounted(),          \
    Core::kwNotPersistent())                                                                                  \
  F(_bounds, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityBounds>(), Core::kwDestruct(), Core::kwNotPersistent())           \
  F(_enabled, Core::kwBitFieldMetaField)                                                                      \
  F(_updateOffScreen, Core::kwBitFieldMetaField)                                                              \
  F(_static, Core::kwBitFieldMetaField)                                                                       \
  F(_canUpdate, Core::kwBitFieldMetaField, Core::kwNotPersistent())                                           \
  F(_isMaster, Core::kwBitFieldMetaField, Core::kwNotPersistent())                                            \
  F(_multipleInstances, Core::kwBitFieldMetaField, Core::kwNotPersistent())                                  \
  F(_isOnScreen, Core::kwBitFieldMetaField, Core::kwNotPersistent())                                          \
  F(_isOnScreenThisFrame, Core::kwBitFieldMetaField, Core::kwNotPersistent())

// The framework's game object: a named node of a sub-level that owns
// components, with a parent and children for its placement.
class Entity : public DotNet::Object {
  KW_CLASS(Entity, DotNet::Object, KW_FIELDS_Entity)
 public:
  void userInstantiate(bool loaded) override;
  void userRelease() override;
  // The component table read from a file takes components only: any other
  // object in it is reported and its entry dropped.
  void onFileLoaded() override;

  // Life cycle in a sub-level.
  void onAddedToSubLevel(Level* level, SubLevel* subLevel);
  void onRemovedFromSubLevel(Level* level, SubLevel* subLevel);

  // Components.
  int addComponent(Component* component);
  void addComponentClone(Component* component);
  int removeComponent(Core::kwSmartPointer<Component> component);
  void flushPendingComponents();
  void setComponentPending(Component* component, bool pending);
  Component* getComponent(const Core::kwMetaObject* meta);
  void getComponents(const Core::kwMetaObject* meta, ComponentList* list);
  ComponentHashTable* safeGetComponents() const;
  void refreshComponentEnabled(Component* component);
  void onEnabledChanged();
  bool isArchetype();

  // Bounds.
  void updateBounds();
  void updateWorldBounds();

  // Placement: the transform component has changed.
  void markMoved();
  void getTransform(Math::kwMatrix44f& out, TransformEvaluationSpace space) const;

  // Hierarchy. The entity itself or one of its descendants is refused as
  // parent (the link would close a loop); walks over the links stop at a
  // repeated entity, so a loop read from a file cannot hang them.
  void setParent(Entity* parent, bool keepWorldTransform);
  void addChild(Entity* child, bool keepWorldTransform);
  int removeChild(Entity* child, bool keepWorldTransform);
  Entity* getParent() const;
  int getNumChildren() const;
  Entity* getChild(int index) const;
  // The entities the child handles resolve to, in order (dead ones skipped).
  void getChildren(Core::kwObjectList* out) const;
  // True when candidate is this entity or one of its ancestors.
  bool hasInAncestry(const Entity* candidate) const;

  // Masters and instances.
  Core::kwHandle getMaster() const;
  Core::kwHandle getInstance() const;
  // Counted: `_instances`, or a new list holding the single instance.
  EntityHandleList* getInstances();
  // The clone first, then (with children) the clones of its descendants,
  // depth first in child order, appended to result.
  static void clone(Entity* source, bool withChildren, Core::kwObjectList* result);
  // This entity's handle (a runtime one when it had none).
  Core::kwHandle getHandle();

  // Messages: the handlers named "on" and the last "." part of the message's
  // class name, on the enabled components of the table, then the
  // "onAnyMessage" pass. 0 when a handler ran (query: exists), else 1.
  int handleMessage(Core::kwObject* message);
  bool respondsToMessage(Core::kwObject* message);
  int dispatchMessage(Core::kwObject* message, bool query);
  int invokeComponentMethod(Core::kwObject* message, const char* name, bool query);

  // Picking, tag and print.
  Math::kwVec3f getRayIntersection(const Math::kwVec3f& origin, const Math::kwVec3f& direction) const;
  bool isClicked(float halfSize) const;
  Core::kwStringRef getEntityTag() const;
  // The entity's line (two blanks an indentation level, then its name) and
  // with recursive its components' (their class names, two levels deeper)
  // and children's (one level deeper), appended to out one line each, or
  // printed through the engine's plain output when out is null.
  void print(int indentation, bool recursive, std::string* out = nullptr);
  // The same for the entity and all its descendants, with or without the
  // components' lines.
  void printTree(int indentation, bool withComponents, std::string* out = nullptr);

  // Transform operations, forwarded to the transform component.
  void setTransform(const Math::kwMatrix44f& m, TransformEvaluationSpace space);
  Math::kwVec3f getPosition(TransformEvaluationSpace space) const;
  void setPosition(const Math::kwVec3f& position, TransformEvaluationSpace space);
  Math::kwQuaternionf getOrientation(TransformEvaluationSpace space) const;
  void setOrientation(const Math::kwQuaternionf& orientation, TransformEvaluationSpace space);
  Math::kwVec3f getRotationAngles(TransformEvaluationSpace space) const;
  void setRotationAngles(float x, float y, float z) { setRotationAngles(Math::kwVec3f(x, y, z), TES_PARENT); }
  void setRotationAngles(float x, float y, float z, TransformEvaluationSpace space) {
    setRotationAngles(Math::kwVec3f(x, y, z), space);
  }
  void setRotationAngles(const Math::kwVec3f& angles, TransformEvaluationSpace space);
  Math::kwVec3f getScale(TransformEvaluationSpace space) const;
  void setScale(const Math::kwVec3f& scale, TransformEvaluationSpace space);
  void move(float x, float y, float z, TransformEvaluationSpace space) { move(Math::kwVec3f(x, y, z), space); }
  void move(const Math::kwVec3f& offset, TransformEvaluationSpace space);
  void rotate(float x, float y, float z, TransformEvaluationSpace space);
  void rotate(const Math::kwQuaternionf& rotation);
  void rotateRadians(float x, float y, float z, TransformEvaluationSpace space);
  // Turns the forward axis towards a point given in the space (all at once,
  // or by at most degreesPerSecond x step seconds); false without a
  // transform or for the entity's own position; rotateTowards is true when
  // this step faces the point.
  bool lookAt(const Math::kwVec3f& point, TransformEvaluationSpace space);
  bool rotateTowards(const Math::kwVec3f& point, float degreesPerSecond, float step, TransformEvaluationSpace space);
  void getTransformAxes(Math::kwVec3f& x, Math::kwVec3f& y, Math::kwVec3f& z, TransformEvaluationSpace space) const;
  void getWorldAxes(Math::kwVec3f& x, Math::kwVec3f& y, Math::kwVec3f& z) const;

  Level* getLevel() const;
  SubLevel* getSubLevel() const { return _subLevel; }
  bool isLive() const { return getLevel() != nullptr; }

  // The flag setters tell the sub-level's frame list of a change (see
  // noteStateChanged); code that writes the bytes otherwise calls it too.
  bool getFlag(uint8_t bit) const { return (_flags & bit) != 0; }
  void setFlag(uint8_t bit, bool on) {
    const auto value = static_cast<uint8_t>(on ? (_flags | bit) : (_flags & ~bit));
    if (value == _flags) return;
    _flags = value;
    noteStateChanged();
  }
  bool getRuntimeFlag(uint8_t bit) const { return (_runtimeFlags & bit) != 0; }
  void setRuntimeFlag(uint8_t bit, bool on) {
    const auto value = static_cast<uint8_t>(on ? (_runtimeFlags | bit) : (_runtimeFlags & ~bit));
    if (value == _runtimeFlags) return;
    _runtimeFlags = value;
    noteStateChanged();
  }
  // The sub-level's frame walk takes an entity whose flags have not changed
  // since it last looked at them as it left it (SubLevel::onUpdate): every
  // change to `_flags` or `_runtimeFlags` is reported here, so the entity
  // is looked at again in the next frame.
  void noteStateChanged();
  bool isEnabled() const { return getFlag(kEntityEnabled); }

  ComponentHashTable* _components = nullptr;         // counted
  TransformComponent* _transformComponent = nullptr;  // counted
  PropertiesComponent* _propertiesComponent = nullptr;  // counted
  Core::kwSmartHandle<Entity> _parent;
  EntityHandleList* _children = nullptr;  // counted
  uint8_t _flags = kEntityEnabled;
  uint8_t _runtimeFlags = kEntityCanUpdate | kEntityIsMaster | kEntityIsOnScreen;
  // Wider than the 255 the byte of the stored form could count, so that a
  // 256th pending component still leaves the entity to be flushed.
  uint32_t _pendingComponentCount = 0;
  Core::kwSmartHandle<Entity> _masterOrInstance;
  EntityHandleList* _instances = nullptr;  // counted
  Core::kwStringRef _name;
  SubLevel* _subLevel = nullptr;  // not counted
  // Run-time only, never read through: the sub-level whose list of
  // entities to flush, and whose list of moved entities, hold the entity
  // (so that a second request needs no search of the list).
  const SubLevel* _flushListedIn = nullptr;
  const SubLevel* _movedListedIn = nullptr;
  EntityBounds* _bounds = nullptr;  // counted
  // The entity's place in its sub-level's frame list (run-time only; good
  // while the list names this entity there).
  uint32_t _frameListIndex = 0;

  // The one-bit fields over `_flags` and `_runtimeFlags` have no storage of
  // their own.
  static constexpr uint8_t _enabled = 0;
  static constexpr uint8_t _updateOffScreen = 0;
  static constexpr uint8_t _static = 0;
  static constexpr uint8_t _canUpdate = 0;
  static constexpr uint8_t _isMaster = 0;
  static constexpr uint8_t _multipleInstances = 0;
  static constexpr uint8_t _isOnScreen = 0;
  static constexpr uint8_t _isOnScreenThisFrame = 0;

 private:
  void markPending(Component* component);
  void clearPending(Component* component);
  void requestFlush();
  void postInitializeComponent(Component* component);
  void pruneMasterInstances();
};
