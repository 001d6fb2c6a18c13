#pragma once

#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "ui/action/trellis_time.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_menu.h"

// The in-UI debug menu: a menu, its categories (lists of entries) and items
// that each edit one variable of the program. The UI instance makes one
// debug menu at initialisation; the debug actions drive the items.
//
// First form: the menu, the category and the abstract item with their
// fields; accept, changeValue and the value texts of the bool, int, float,
// enum and category items come with the issue of debug menus (116).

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

  // ---- Virtual operations, in slot order ----
  virtual void accept() {}
  virtual void changeValue(int /*direction*/) {}
  // The value as text (empty here).
  virtual Core::kwStringRef getOutput() const { return Core::kwStringRef(); }

  KW_TRELLIS_PROPERTY_SLOT(_output)
  Core::kwStringRef _name;
};

#define KW_FIELDS_TrellisDebugMenuCategory(F)              \
  F(_name, Core::kwStringMetaField)                        \
  F(_lastSceneFocusItem, Core::kwIntMetaField)             \
  F(_lastSceneOffset, Core::kwIntMetaField)                \
  F(_lastSelectedIndex, Core::kwIntMetaField)

class TrellisDebugMenuCategory : public TrellisList {
  KW_CLASS(TrellisDebugMenuCategory, TrellisList, KW_FIELDS_TrellisDebugMenuCategory)
  TrellisDebugMenuCategory() = default;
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

  TrellisDebugMenuCategory* _activeCategory = nullptr;           // counted
  TrellisListScene* _visibleListScene = nullptr;                 // counted
  TrellisFunctionalActionList* _backKeySuccessActions = nullptr;  // made with the menu
};
