#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/fields/string_kind.h"
#include "core/runtime/text/string_ref.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/meta_fields/framework_meta_fields.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/quaternion.h"
#include "math/vec3.h"

// The component base class, the two components every entity carries (its
// placement and its properties) and the level parameters.
//
// A component's lifecycle is recorded in its flag byte; the entity, its
// sub-level and its level make the calls of the virtual operations in a
// fixed order (construction, attach, flush, update, removal, release).

class Entity;
class Level;
class SubLevel;
class ComponentHandleList;

// Bits of Component::_flags.
enum ComponentFlags : uint8_t {
  kComponentCreated = 1,
  kComponentInitialized = 2,
  kComponentPostInitialized = 4,
  kComponentEnabled = 8,
  kComponentStarted = 16,
  kComponentPending = 32,
  kComponentIsMaster = 64,
  kComponentMultipleInstances = 128,
};

// The spaces of transform operations.
enum TransformEvaluationSpace { TES_WORLD = 0, TES_PARENT = 1, TES_LOCAL = 2 };

// How turning towards a point may turn (the values of LookAtRestriction).
enum LookAtRestriction { LAR_NoRestriction = 0, LAR_PreventRoll = 1, LAR_PreserveRight = 2, LAR_PreserveUp = 3 };

#define KW_FIELDS_Component(F)                                                                       \
  F(_flags, Core::kwUnsignedCharMetaField, Core::kwNotPersistent())                                  \
  F(_enabled, Core::kwBoolMetaField, Core::kwDefault(true))                                          \
  F(_balancerData, ComponentUpdateBalancerDataMetaField, Core::kwNotPersistent())                    \
  F(_masterOrInstance, Core::kwHandleMetaField, Core::kwRefersTo<Component>(), Core::kwNotPersistent()) \
  F(_instances, Core::kwObjectRefMetaField, Core::kwRefersTo<ComponentHandleList>(), Core::kwDestruct(), \
    Core::kwNotPersistent())                                                                         \
  F(_entity, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotCounted(),   \
    Core::kwNotPersistent())

class Component : public Core::kwObject {
  KW_CLASS(Component, Core::kwObject, KW_FIELDS_Component)
 public:
  explicit Component(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  // The same bits as ComponentFlags, under the component's own names.
  enum Flags : uint8_t {
    kCreated = kComponentCreated,
    kInitialized = kComponentInitialized,
    kPostInitialized = kComponentPostInitialized,
    kEnabled = kComponentEnabled,
    kStarted = kComponentStarted,
    kPending = kComponentPending,
    kIsMaster = kComponentIsMaster,
    kMultipleInstances = kComponentMultipleInstances,
  };
  // Bounds of a higher priority replace those of a lower one.
  enum ComputeBoundPriorities : int { kDefaultPriority = 0, kModelComponentPriority = 1, kColliderComponentPriority = 2 };

  // Constructed while the game runs ("Pyrewell/@isRunning"): onCreate, then
  // kCreated. Loaded components are never created.
  void userInstantiate(bool loaded) override;
  // onDestroy when created and the game runs.
  void userRelease() override;

  virtual void onCreate() {}
  virtual void onInitialize() {}
  virtual void onPostInitialize() {}
  virtual void onRun() {}
  virtual void onEdit() {}
  virtual void onStart() {}
  virtual void onDeinitialize() {}
  virtual void onDestroy() {}
  virtual void onEnabled() {}
  virtual void onDisabled() {}
  virtual void onUpdate(float) {}
  virtual void onSystemUpdate(float) {}
  virtual void onComponentAdded(Component*) {}
  virtual void onComponentRemoved(Component*) {}
  virtual void onPreAssetUpdate(const char*) {}
  virtual void onPostAssetUpdate(const char*) {}
  // A component whose priority is above the current one replaces the two
  // corners with its own bounds and sets the priority to its own.
  virtual void onComputeBounds(Math::kwVec3f& /*min*/, Math::kwVec3f& /*max*/, ComputeBoundPriorities& /*priority*/) {}
  virtual void onScreenEnter() {}
  virtual void onScreenExit() {}
  virtual void print(int /*indentation*/) {}
  virtual bool getUpdateOffScreen() const { return false; }

  void setFlag(uint8_t bits, bool on) { _flags = static_cast<uint8_t>(on ? (_flags | bits) : (_flags & ~bits)); }
  bool hasFlags(uint8_t bits) const { return (_flags & bits) == bits; }
  bool isCreatedAndInitialized() const { return hasFlags(kComponentCreated | kComponentInitialized); }
  bool isValid() const { return isCreatedAndInitialized(); }
  bool getFlag(unsigned bits) const { return (_flags & bits) == bits; }
  Entity* getEntity() const { return _entity; }
  Level* getLevel() const;
  SubLevel* getSubLevel() const;
  Component* getComponent(const Core::kwMetaObject* type) const;
  // `_enabled`, an entity, and the entity's own enabled bit.
  bool getEnabled() const { return isEnabled(this); }
  // Components keep no master or instance links of their own.
  Component* getMaster() const { return nullptr; }
  Component* getInstance() const { return nullptr; }
  ComponentHandleList* getInstances() const { return nullptr; }

  // To the own entity, to a target, or to every entity the handles resolve
  // to; nothing without an entity, a message or a target.
  void sendMessage(Core::kwObject* message);
  void sendMessage(Core::kwObject* message, Entity* target);
  void sendMessage(Core::kwObject* message, Core::kwHandleList* targets);
  // Queues the component for its entity's next flush.
  void dirty();
  // Period 1, 2, 4, ... 256 (anything else is ignored).
  void setUpdateFrequency(unsigned period);
  // The change callback of `_enabled`: with an enabled entity, the
  // component waits for the next flush, which reports the change.
  static void enabledChanged(Core::kwObject* object);
  // The entity handles reached from the component's saved fields that name
  // a master with instances are turned to the first instance.
  void resolveInstanceReferences();

  // `_enabled` set, and the component belongs to an entity whose `_enabled`
  // is set.
  static bool isEnabled(const Component* component);
  // A new component of the same class in the source's pool (fully
  // constructed: created when the game runs): every saved field copied
  // except references to levels, sub-levels, entities and components; it
  // belongs to no entity.
  static Component* clone(const Component* component);
  Component* clone() const { return clone(this); }
  // Saved entity handles that point at a master with instances are turned
  // to the master's first instance.
  static void redirectMasterReferences(Component* component);

  uint8_t _flags = 0;
  bool _enabled = true;
  ComponentUpdateBalancerData _balancerData;
  Core::kwSmartHandle<Component> _masterOrInstance;
  ComponentHandleList* _instances = nullptr;  // counted
  Entity* _entity = nullptr;  // not counted
};

// Handles of components.
class ComponentHandleList : public Core::kwHandleList {
  KW_CLASS(ComponentHandleList, Core::kwHandleList, KW_NO_FIELDS)
 public:
  explicit ComponentHandleList(Core::kwMemoryPool* pool = nullptr) : Core::kwHandleList(pool) {}
};

class ComponentList : public Core::kwTObjectList<Component> {
  KW_CLASS_VIA(ComponentList, Core::kwObjectList, Core::kwTObjectList<Component>, KW_NO_FIELDS)
  explicit ComponentList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<Component>(pool) {}
};

// Attributes of component classes, made by class name; read by the tools.
#define KW_FIELDS_ComponentStringAttribute(F) F(_value, Core::kwStringMetaField)
#define KW_FIELDS_ComponentBoolAttribute(F) F(_value, Core::kwBoolMetaField)

class ComponentAttribute : public Core::kwObject {
  KW_CLASS(ComponentAttribute, Core::kwObject, KW_FIELDS_ComponentStringAttribute)
 public:
  explicit ComponentAttribute(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _value;
};
class AllowMultipleAttribute : public Core::kwObject {
  KW_CLASS(AllowMultipleAttribute, Core::kwObject, KW_FIELDS_ComponentBoolAttribute)
 public:
  explicit AllowMultipleAttribute(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  bool _value = false;
};
class RequiresComponentAttribute : public Core::kwObject {
  KW_CLASS(RequiresComponentAttribute, Core::kwObject, KW_FIELDS_ComponentStringAttribute)
 public:
  explicit RequiresComponentAttribute(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _value;
};
class ComponentCategoryAttribute : public Core::kwObject {
  KW_CLASS(ComponentCategoryAttribute, Core::kwObject, KW_FIELDS_ComponentStringAttribute)
 public:
  explicit ComponentCategoryAttribute(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwStringRef _value;
};
