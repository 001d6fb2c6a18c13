#pragma once

#include "components/component/component.h"
#include "core/object/containers/object_list.h"
#include "core/object/meta/attributes.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/app/build_data.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

namespace Core {
class kwObjectDirectory;
}
class EffectComponent;
class VfxSystem;

// The effect component plays visual effects on its entity. Each item names
// an effect file (already loaded), a place relative to the entity, the
// level's world or screen effect system, and optionally the message classes
// that start and stop it. Items without a start message play from the
// component's start or enabling until it is disabled or taken down; the
// others play when a message of exactly their class reaches the entity (a
// further one restarts them) and fade when their stop message comes.
// Scripts ask whether the effects are spawned, running or done. Main
// thread only.

#define KW_FIELDS_EffectComponentItem(F)                                                                       \
  F(_effectFileName, Core::kwStringMetaField, Core::kwFieldAttribute<FileDependencyAttribute>{},                 \
    Core::kwFieldStep<Core::kwStringMetaField>{&EffectComponentItem::dirtyOnChange<Core::kwStringMetaField>})     \
  F(_spawnMessage, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaObject>(), Core::kwNotCounted())    \
  F(_killMessage, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaObject>(), Core::kwNotCounted())     \
  F(_isScreenEffect, Core::kwBoolMetaField, Core::kwFieldStep<Core::kwBoolMetaField>{&EffectComponentItem::dirtyOnChange<Core::kwBoolMetaField>}) \
  F(_offset, Math::kwVec3fMetaField, Core::kwFieldStep<Math::kwVec3fMetaField>{&EffectComponentItem::dirtyOnChange<Math::kwVec3fMetaField>}) \
  F(_rotation, Math::kwVec3fMetaField, Core::kwFieldStep<Math::kwVec3fMetaField>{&EffectComponentItem::dirtyOnChange<Math::kwVec3fMetaField>}) \
  F(_scale, Core::kwFloatMetaField, Core::kwDefault(1.0f), Core::kwFieldStep<Core::kwFloatMetaField>{&EffectComponentItem::dirtyOnChange<Core::kwFloatMetaField>}) \
  F(_useEntityScale, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwFieldStep<Core::kwBoolMetaField>{&EffectComponentItem::dirtyOnChange<Core::kwBoolMetaField>}) \
  F(_objectDirectory, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotPersistent())   \
  F(_spawnedEffect, Core::kwHandleMetaField, Core::kwNotPersistent())                                          \
  F(_killedEffect, Core::kwHandleMetaField, Core::kwNotPersistent())                                           \
  F(_component, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotCounted(), Core::kwNotPersistent()) \
  F(_spawned, Core::kwBoolMetaField, Core::kwNotPersistent())                                                  \
  F(_dirty, Core::kwBoolMetaField, Core::kwNotPersistent())

class EffectComponentItem : public Core::kwObject {
  KW_CLASS(EffectComponentItem, Core::kwObject, KW_FIELDS_EffectComponentItem)
 public:
  explicit EffectComponentItem(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  // A running effect is killed at once.
  void userRelease() override;

  // The change function of the settings: marks the item dirty.
  static void markDirty(Core::kwObject* object);
  template <class K>
  static void dirtyOnChange(K* field) {
    field->setInvFunction(&EffectComponentItem::markDirty);
  }

  // The effect file's directory, among those already loaded ("kwz"); a
  // path not loaded is warned of once in the process.
  void loadEffect();
  static void warnNotLoaded(const char* path);
  // Spawns when the message class is the item's spawn class (null: none).
  void spawn(const Core::kwMetaObject* message, EffectComponent* component);
  // Kills when the message class is null or the item's kill class: at once
  // for null, fading for a message.
  void kill(const Core::kwMetaObject* message, EffectComponent* component);
  void startEffect(VfxSystem* system, Core::kwObject* effect, Entity* entity);
  // The level's effect system of the item (world or screen), or null.
  VfxSystem* systemOf(const EffectComponent* component) const;

  Core::kwStringRef _effectFileName;
  Core::kwMetaObject* _spawnMessage = nullptr;  // not counted
  Core::kwMetaObject* _killMessage = nullptr;   // not counted
  bool _isScreenEffect = false;
  Math::kwVec3f _offset{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _rotation{0.0f, 0.0f, 0.0f};  // degrees
  float _scale = 1.0f;
  bool _useEntityScale = true;
  Core::kwObjectDirectory* _objectDirectory = nullptr;  // counted
  Core::kwHandle _spawnedEffect;  // the instance started last
  Core::kwHandle _killedEffect;   // the last one killed (it may still fade)
  EffectComponent* _component = nullptr;  // not counted; set while spawned
  bool _spawned = false;
  bool _dirty = false;
};

class EffectComponentItemList : public Core::kwTObjectList<EffectComponentItem> {
  KW_CLASS_VIA(EffectComponentItemList, Core::kwObjectList, Core::kwTObjectList<EffectComponentItem>, KW_NO_FIELDS)
  explicit EffectComponentItemList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<EffectComponentItem>(pool) {}
};

#define KW_FIELDS_EffectComponent(F)                                                                   \
  F(_effects, Core::kwObjectRefMetaField, Core::kwRefersTo<EffectComponentItemList>(), Core::kwConstruct(), \
    Core::kwReconstruct())

class EffectComponent : public Component {
  KW_CLASS(EffectComponent, Component, KW_FIELDS_EffectComponent)
 public:
  explicit EffectComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onInitialize() override;
  void onStart() override;
  void onDeinitialize() override;
  void onEnabled() override;
  void onDisabled() override;
  void onUpdate(float) override {}
  void onSystemUpdate(float) override {}

  // Kills the items the message's class stops, then spawns those it
  // starts (an item both stops and starts: it restarts).
  void onAnyMessage(Core::kwObject* message);
  void killEffects();
  // -1: the items as a whole (isActive: any item; isDone and isSpawned: the
  // first item); otherwise the item at the index (false past the end).
  bool isActive(int index) const;
  bool isDone(int index) const;
  bool isSpawned(int index) const;

  EffectComponentItemList* _effects = nullptr;  // counted, made with the component

 private:
  EffectComponentItem* itemAt(int index) const;
  EffectComponentItem* firstItem() const;
};
