#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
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
// First form: a component has its flags, its enabled switch, its balancer
// data and its entity, and the virtual operations the framework calls (all
// empty here); the transform component keeps a local position, orientation
// and scale and derives the world placement through the parent chain. The
// components, physics and input part completes them (the component
// catalogue, physics, input devices, script bindings).

class Entity;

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

#define KW_FIELDS_Component(F)                                                                      \
  F(_flags, Core::kwUnsignedCharMetaField, Core::kwDefault<uint8_t>(kComponentCreated), Core::kwNotPersistent()) \
  F(_enabled, Core::kwBoolMetaField, Core::kwDefault(true))                                         \
  F(_balancerData, ComponentUpdateBalancerDataMetaField)                                            \
  F(_entity, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotCounted(),  \
    Core::kwNotPersistent())

class Component : public Core::kwObject {
  KW_CLASS(Component, Core::kwObject, KW_FIELDS_Component)
 public:
  explicit Component(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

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
  // Extends the two corners; the counter is shared by every component of
  // one computation.
  virtual void onComputeBounds(Math::kwVec3f& /*min*/, Math::kwVec3f& /*max*/, int& /*counter*/) {}
  virtual void onScreenEnter() {}
  virtual void onScreenExit() {}
  virtual void print(int /*indentation*/) {}
  virtual bool getUpdateOffScreen() { return false; }

  void setFlag(uint8_t bits, bool on) { _flags = static_cast<uint8_t>(on ? (_flags | bits) : (_flags & ~bits)); }
  bool hasFlags(uint8_t bits) const { return (_flags & bits) == bits; }
  bool isCreatedAndInitialized() const { return hasFlags(kComponentCreated | kComponentInitialized); }
  Entity* getEntity() const { return _entity; }

  // `_enabled` set, and the component belongs to an entity whose `_enabled`
  // is set.
  static bool isEnabled(const Component* component);
  // A new component of the same class in the source's pool: every saved
  // field copied except references to levels, sub-levels, entities and
  // components; it belongs to no entity.
  static Component* clone(const Component* component);
  // Saved entity handles that point at a master with instances are turned
  // to the master's first instance.
  static void redirectMasterReferences(Component* component);

  uint8_t _flags = kComponentCreated;
  bool _enabled = true;
  ComponentUpdateBalancerData _balancerData;
  Entity* _entity = nullptr;  // not counted
};

class ComponentList : public Core::kwTObjectList<Component> {
  KW_CLASS_VIA(ComponentList, Core::kwObjectList, Core::kwTObjectList<Component>, KW_NO_FIELDS)
  explicit ComponentList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<Component>(pool) {}
};
