#pragma once

#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/registration/class_registration_macros.h"
#include "ui/action/trellis_time.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_enums.h"

// The in-UI debug menu: a menu, its categories (lists of entries) and items
// that each edit one variable of the program. The UI instance makes one
// debug menu at initialisation; the debug actions drive the items.
//
// An item keeps a plain pointer to its variable (runtime only, never in a
// file), which must outlive it; an item without one changes nothing and
// shows "Invalid Pointer".

class TrellisDebugMenuCategory;
class TrellisListScene;

// The property _output of an item: reads getOutput, ignores writes.
struct TrellisItemOutputProperty {
  void apply(Core::kwPropertyFieldMetaField* field) const;
};

#define KW_FIELDS_TrellisDebugMenuItem(F)                                          \
  F(_output, Core::kwPropertyFieldMetaField, TrellisItemOutputProperty{})          \
  F(_name, Core::kwStringMetaField)

class TrellisDebugMenuItem : public Core::kwObject {
  KW_CLASS(TrellisDebugMenuItem, Core::kwObject, KW_FIELDS_TrellisDebugMenuItem)
  TrellisDebugMenuItem() = default;

  static constexpr const char* kInvalidPointer = "Invalid Pointer";

  // ---- Virtual operations, in slot order ----
  virtual void accept() {}
  virtual void changeValue(int /*direction*/) {}
  // The value as text (empty here).
  virtual Core::kwStringRef getOutput() const { return Core::kwStringRef(); }

  KW_TRELLIS_PROPERTY_SLOT(_output)
  Core::kwStringRef _name;
};

class TrellisDebugMenuItemList : public Core::kwTObjectList<TrellisDebugMenuItem> {
  KW_CLASS_VIA(TrellisDebugMenuItemList, Core::kwObjectList, Core::kwTObjectList<TrellisDebugMenuItem>, KW_NO_FIELDS)
  explicit TrellisDebugMenuItemList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisDebugMenuItem>(pool) {}
};

// A bool: accepting or changing flips it; shown as a word of the output
// type's pair (negated first when _negate is set).
#define KW_FIELDS_TrellisDebugMenuItemBool(F)                                                            \
  F(_value, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                                    \
  F(_outputType, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getOutputTypeMetaEnum})                 \
  F(_negate, Core::kwBoolMetaField)

class TrellisDebugMenuItemBool : public TrellisDebugMenuItem {
  KW_CLASS(TrellisDebugMenuItemBool, TrellisDebugMenuItem, KW_FIELDS_TrellisDebugMenuItemBool)
  TrellisDebugMenuItemBool() = default;
  void userRelease() override;
  void accept() override;
  void changeValue(int direction) override;
  Core::kwStringRef getOutput() const override;

  bool* _value = nullptr;  // not owned
  int _outputType = Trellis::kTrueFalse;
  bool _negate = false;
};

// An int stepped within limits: the step added (kCycleNext) or subtracted
// in 64 bits, then wrapped or clamped to _min.._max.
#define KW_FIELDS_TrellisDebugMenuItemInt(F)                                                             \
  F(_value, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                                    \
  F(_min, Core::kwIntMetaField)                                                                          \
  F(_max, Core::kwIntMetaField)                                                                          \
  F(_step, Core::kwIntMetaField)                                                                         \
  F(_wrap, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getWrapTypeMetaEnum})

class TrellisDebugMenuItemInt : public TrellisDebugMenuItem {
  KW_CLASS(TrellisDebugMenuItemInt, TrellisDebugMenuItem, KW_FIELDS_TrellisDebugMenuItemInt)
  TrellisDebugMenuItemInt() = default;
  void userRelease() override;
  void changeValue(int direction) override;
  Core::kwStringRef getOutput() const override;
  // Binds the item and brings the variable within the limits at once.
  virtual void setup(const char* name, int* value, int min, int max, int step, int wrap);

  int* _value = nullptr;  // not owned
  int _min = 0, _max = 0, _step = 0;
  int _wrap = Trellis::kClamp;
};

// A float stepped within limits, the int's rules; a value or limit that is
// not finite gives _min.
#define KW_FIELDS_TrellisDebugMenuItemFloat(F)                                                           \
  F(_value, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                                    \
  F(_min, Core::kwFloatMetaField)                                                                        \
  F(_max, Core::kwFloatMetaField)                                                                        \
  F(_step, Core::kwFloatMetaField)                                                                       \
  F(_wrap, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getWrapTypeMetaEnum})

class TrellisDebugMenuItemFloat : public TrellisDebugMenuItem {
  KW_CLASS(TrellisDebugMenuItemFloat, TrellisDebugMenuItem, KW_FIELDS_TrellisDebugMenuItemFloat)
  TrellisDebugMenuItemFloat() = default;
  void userRelease() override;
  void changeValue(int direction) override;
  Core::kwStringRef getOutput() const override;
  virtual void setup(const char* name, float* value, float min, float max, float step, int wrap);

  float* _value = nullptr;  // not owned
  float _min = 0.0f, _max = 0.0f, _step = 0.0f;
  int _wrap = Trellis::kClamp;
};

// An enum value moved through the enum's values in order, stopping at
// either end. A value that is none of them sits at index -1 (shown with
// an empty name) and moves to index 0; an enum without values never moves.
#define KW_FIELDS_TrellisDebugMenuItemEnum(F)                                                            \
  F(_value, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                                    \
  F(_metaEnum, Core::kwUnsignedIntPtrMetaField, Core::kwNotPersistent())                                 \
  F(_index, Core::kwIntMetaField)

class TrellisDebugMenuItemEnum : public TrellisDebugMenuItem {
  KW_CLASS(TrellisDebugMenuItemEnum, TrellisDebugMenuItem, KW_FIELDS_TrellisDebugMenuItemEnum)
  TrellisDebugMenuItemEnum() = default;
  void userRelease() override;
  void changeValue(int direction) override;
  Core::kwStringRef getOutput() const override;
  virtual void setup(const char* name, int* value, Core::kwMetaEnum* metaEnum);

  int* _value = nullptr;                     // not owned
  Core::kwMetaEnum* _metaEnum = nullptr;     // not owned
  int _index = 0;
};

// A link to another category: accepting hands it to the debug menu.
#define KW_FIELDS_TrellisDebugMenuItemCategory(F) \
  F(_categoryObject, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisDebugMenuCategory>())

class TrellisDebugMenuItemCategory : public TrellisDebugMenuItem {
  KW_CLASS(TrellisDebugMenuItemCategory, TrellisDebugMenuItem, KW_FIELDS_TrellisDebugMenuItemCategory)
  TrellisDebugMenuItemCategory() = default;
  void userRelease() override;
  void accept() override;

  TrellisDebugMenuCategory* _categoryObject = nullptr;  // counted
};

#define KW_FIELDS_TrellisDebugMenuCategory(F)              \
  F(_name, Core::kwStringMetaField)                        \
  F(_lastSceneFocusItem, Core::kwIntMetaField)             \
  F(_lastSceneOffset, Core::kwIntMetaField)                \
  F(_lastSelectedIndex, Core::kwIntMetaField)

class TrellisDebugMenuCategory : public TrellisList {
  KW_CLASS(TrellisDebugMenuCategory, TrellisList, KW_FIELDS_TrellisDebugMenuCategory)
  TrellisDebugMenuCategory() = default;
  // The functional's handling; regaining the focus restores the selection
  // and the linked list scene's focus row and offset.
  void onEvent(const Core::kwMetaObject* eventType) override;
  // The list's proxy, as a standard menu.
  void createProxyChild() override;

  Core::kwStringRef _name;
  int _lastSceneFocusItem = 0;
  int _lastSceneOffset = 0;
  int _lastSelectedIndex = 0;
};

#define KW_FIELDS_TrellisDebugMenu(F)                                                                      \
  F(_activeCategory, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisDebugMenuCategory>())             \
  F(_visibleListScene, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisListScene>())                   \
  F(_backKeySuccessActions, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctionalActionList>(),   \
    Core::kwConstruct(), Core::kwReconstruct())

// The debug menu has no behaviour of its own: its update, child update and
// event reaction do nothing.
class TrellisDebugMenu : public TrellisMenu {
  KW_CLASS(TrellisDebugMenu, TrellisMenu, KW_FIELDS_TrellisDebugMenu)
  TrellisDebugMenu() = default;
  void update() override {}
  void updateChildren() override {}
  void onEvent(const Core::kwMetaObject* /*eventType*/) override {}
  // The set-up the instance runs once after making the menu (nothing).
  virtual void setUpDebugMenu() {}
  // Where an accepted category item hands its category: nothing is shown.
  void showCategory(TrellisDebugMenuCategory* /*category*/) {}

  TrellisDebugMenuCategory* _activeCategory = nullptr;           // counted
  TrellisListScene* _visibleListScene = nullptr;                 // counted
  TrellisFunctionalActionList* _backKeySuccessActions = nullptr;  // made with the menu
};
