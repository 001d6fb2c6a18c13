#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "ui/functional/trellis_object.h"
#include "ui/instance/trellis_enums.h"

// The functional tree: the logic objects (root, domains, menus, dialogs,
// notifications, lists) that decide which menus exist, which object has
// the input focus and which events run. A functional object drives one
// scene of the visual tree (its associated scene) and mirrors its own
// events there; every event it fires comes back through eventComplete once
// the UI instance's event queue has run it.

class TrellisScene;
class TrellisFunctionalEventList;
class TrellisInput;
namespace Utils {
class kwDataBindingList;
}

namespace Trellis {
// Applies every data binding of the list in order (entries that are not
// bindings are skipped; null does nothing).
void applyBindings(Utils::kwDataBindingList* list);
// The UI instance's input object, or null.
TrellisInput* input();
// The object a handle resolves to when it is of class T, else null.
template <class T>
T* resolve(const Core::kwHandle& handle) {
  Core::kwObject* object = handle.getObject();
  return object != nullptr && object->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(object) : nullptr;
}
}  // namespace Trellis

// ---- Values: named values that data transforms read ----

#define KW_FIELDS_TrellisValue(F) F(_key, Core::kwStringMetaField)

class TrellisValue : public Core::kwObject {
  KW_CLASS(TrellisValue, Core::kwObject, KW_FIELDS_TrellisValue)
  TrellisValue() = default;
  virtual void log() {}
  Core::kwStringRef _key;
};

#define KW_FIELDS_TrellisIntValue(F) F(_value, Core::kwIntMetaField)
class TrellisIntValue : public TrellisValue {
  KW_CLASS(TrellisIntValue, TrellisValue, KW_FIELDS_TrellisIntValue)
  TrellisIntValue() = default;
  void log() override {}
  int _value = 0;
};

#define KW_FIELDS_TrellisFloatValue(F) F(_value, Core::kwFloatMetaField)
class TrellisFloatValue : public TrellisValue {
  KW_CLASS(TrellisFloatValue, TrellisValue, KW_FIELDS_TrellisFloatValue)
  TrellisFloatValue() = default;
  void log() override {}
  float _value = 0.0f;
};

#define KW_FIELDS_TrellisBoolValue(F) F(_value, Core::kwBoolMetaField)
class TrellisBoolValue : public TrellisValue {
  KW_CLASS(TrellisBoolValue, TrellisValue, KW_FIELDS_TrellisBoolValue)
  TrellisBoolValue() = default;
  void log() override {}
  bool _value = false;
};

#define KW_FIELDS_TrellisStringValue(F) F(_value, Core::kwStringMetaField)
class TrellisStringValue : public TrellisValue {
  KW_CLASS(TrellisStringValue, TrellisValue, KW_FIELDS_TrellisStringValue)
  TrellisStringValue() = default;
  void log() override {}
  Core::kwStringRef _value;
};

class TrellisValueList : public Core::kwTObjectList<TrellisValue> {
  KW_CLASS_VIA(TrellisValueList, Core::kwObjectList, Core::kwTObjectList<TrellisValue>, KW_NO_FIELDS)
  explicit TrellisValueList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisValue>(pool) {}
};

// ---- The functional base ----

class TrellisFunctional;

class TrellisFunctionalList : public Core::kwTObjectList<TrellisFunctional> {
  KW_CLASS_VIA(TrellisFunctionalList, Core::kwObjectList, Core::kwTObjectList<TrellisFunctional>, KW_NO_FIELDS)
  explicit TrellisFunctionalList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisFunctional>(pool) {}
};

// Handles of functional objects that a menu names without owning them.
class TrellisFunctionalHandleList : public Core::kwSmartHandleList {
  KW_CLASS(TrellisFunctionalHandleList, Core::kwSmartHandleList, KW_NO_FIELDS)
  explicit TrellisFunctionalHandleList(Core::kwMemoryPool* pool = nullptr) : Core::kwSmartHandleList(pool) {}
};

#define KW_FIELDS_TrellisFunctional(F)                                                                             \
  F(_associatedScene, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>())                                \
  F(_valueList, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisValueList>(), Core::kwConstruct(),             \
    Core::kwReconstruct())                                                                                         \
  F(_playerInputType, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisPlayerInputTypeMetaEnum},          \
    Core::kwDefault<int>(Trellis::kPrimary))                                                                       \
  F(_parent, Core::kwHandleMetaField, Core::kwRefersTo<TrellisFunctional>(), Core::kwNotPersistent())              \
  F(_children, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctionalList>(), Core::kwConstruct(),         \
    Core::kwReconstruct())                                                                                         \
  F(_events, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctionalEventList>(), Core::kwConstruct(),      \
    Core::kwReconstruct())                                                                                         \
  F(_active, Core::kwBoolMetaField, Core::kwNotPersistent())                                                       \
  F(_bindingList, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataBindingList>())

class TrellisFunctional : public TrellisObject {
  KW_CLASS(TrellisFunctional, TrellisObject, KW_FIELDS_TrellisFunctional)
  TrellisFunctional() = default;

  // The base, then adoptChildren.
  void userInstantiate(bool fromFile) override;

  // ---- Virtual operations, in slot order ----
  // Asks each value of the value list to log itself.
  void log() override;
  // Links each child (as adoptChildren) and activates (deactivates) it.
  virtual void activate();
  virtual void deactivate();
  // Applies the bindings in order, then adoptChildren and updateChildren.
  virtual void update();
  virtual void updateChildren();
  // Polls the events (key events only with key input) and bubbles an
  // unhandled key to the parent; true when the key was handled.
  virtual bool handleEvents(bool keyInput);
  // What the object does when it fires an event of the type (scene
  // operations and the scene's visual event), and when one completes.
  virtual void onEvent(const Core::kwMetaObject* eventType);
  virtual void eventComplete(const Core::kwMetaObject* eventType);

  // ---- Operations ----
  // Fires the functional event type: onEvent, then every event of the list
  // of that type (or derived) triggered with this object as sender, or a
  // temporary event of the type when none matched. Nothing when disabled.
  void fireEvent(const Core::kwMetaObject* eventType);
  // Every non-null child whose parent is not this object gets this object
  // as parent. A child that is this object or one of its ancestors is taken
  // out of the child list instead (reported).
  void adoptChildren();
  // The child's parent handle names this object.
  void setParentOf(TrellisFunctional* child);
  // The object the parent handle resolves to when it is a functional
  // object, else null.
  TrellisFunctional* getParent() const;
  // `_associatedScene`; with inherit, the nearest ancestor's when null.
  TrellisScene* getAssociatedScene(bool inherit) const;
  // `_playerInputType` unless kNone or kInherit, else the parent's (an
  // object without a parent answers its own value).
  int getInheritedPlayerInputType() const;
  // The inherited type with kPrimary and then kActivator resolved through
  // the UI input.
  int getPlayer() const;
  // Polls the events; see handleEvents.
  bool dispatchEvents(bool keyInput);

  TrellisScene* _associatedScene = nullptr;          // counted; may be null
  TrellisValueList* _valueList = nullptr;            // made with the object
  int _playerInputType = Trellis::kPrimary;
  Core::kwHandle _parent;                            // runtime; set by the code
  TrellisFunctionalList* _children = nullptr;        // made with the object
  TrellisFunctionalEventList* _events = nullptr;     // made with the object
  bool _active = false;                              // runtime: between Open and Close
  Utils::kwDataBindingList* _bindingList = nullptr;  // counted; applied by update

 private:
  // The parent for an upward walk: null when there is none or it was met
  // already (the handle of this object is then cleared and reported).
  TrellisFunctional* nextInChain(Trellis::ChainRecord& seen) const;
  // The child at index i unless it closes a ring of the walk kind (it is
  // then taken out of the list, reported, and null is returned).
  TrellisFunctional* childForWalk(int& i, uint8_t kind);
};
