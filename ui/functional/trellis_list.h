#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "ui/action/trellis_action.h"
#include "ui/functional/trellis_functional.h"

// A list: the functional object behind a choice. It keeps a selected index
// over its children (a static list) or over the entries of a list of game
// objects found by handle (a dynamic data list), steps it with wrap-around
// past the disabled children, and hands its player's focus to the selected
// item. A dynamic list has one child of its own, a proxy menu that takes
// the focus for whichever data item is selected and carries the items'
// events (_dataEvents). A list can be shown by a list scene
// (trellis_list_scene.h), whose rows show a window of the items.

class TrellisListScene;
class TrellisFunctionalEventList;
class TrellisMenu;
namespace Utils {
class kwDataBinding;
}

#define KW_FIELDS_TrellisList(F)                                                                               \
  F(_selectedIndex, Core::kwIntMetaField)                                                                     \
  F(_focusItemIndex, Core::kwIntMetaField)                                                                    \
  F(_initialSelectedIndex, Core::kwIntMetaField)                                                              \
  F(_resetSelectedIndex, Core::kwBoolMetaField)                                                               \
  F(_wrap, Core::kwBoolMetaField)                                                                             \
  F(_linkedTrellisListScene, Core::kwHandleMetaField, Core::kwRefersTo<TrellisListScene>())                   \
  F(_linkedListNeedsUpdate, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())            \
  F(_gameData, Core::kwHandleMetaField, Core::kwRefersTo<Core::kwObjectList>())                               \
  F(_invalidSourceObject, Core::kwHandleMetaField)                                                            \
  F(_dataEvents, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctionalEventList>(), Core::kwConstruct(), \
    Core::kwReconstruct())                                                                                    \
  F(_bindEventsToChild, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataBinding>(), Core::kwNotPersistent()) \
  F(_indexNeedsUpdate, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())                 \
  F(_skipListSceneActivate, Core::kwBoolMetaField, Core::kwNotPersistent())

class TrellisList : public TrellisFunctional {
  KW_CLASS(TrellisList, TrellisFunctional, KW_FIELDS_TrellisList)
  TrellisList() = default;

  // Empties and drops _dataEvents, then the base.
  void userRelease() override;
  // A dynamic list gets its proxy child; the selection and the list scene
  // return to their initial state; the list scene is refilled; then the
  // children are activated.
  void activate() override;
  // The functional's update, then a pending reset of the selection, the
  // clamp of a dynamic list's selection and the list scene refilled.
  void update() override;
  // GainFocus hands the focus to the selected item; Close as the
  // functional's.
  void eventComplete(const Core::kwMetaObject* eventType) override;

  // ---- Virtual operations, in slot order after eventComplete ----
  // Fills the list scene's rows with the items from its offset.
  virtual void refreshListScene();
  // Moves the selection one step in the direction (kCycleNext or
  // kCyclePrev), moving or scrolling the list scene's focused row; with
  // giveFocus the focus follows.
  virtual void cycle(int direction, bool giveFocus);
  // Moves to the edge row of the list scene's window and one step further,
  // which scrolls the rows by one item (nothing without a list scene).
  virtual void cyclePage(int direction, bool giveFocus);
  // The next selectable index in the direction (wrapping with _wrap,
  // skipping disabled children of a static list), or -1.
  virtual int getNextSelectableIndex(int direction) const;
  // The proxy child of a dynamic list: a new menu as the only child.
  virtual void createProxyChild();
  // Focuses the row (list scene and list); the proxy child takes the
  // list's player focus unless noFocus.
  virtual void setFocusItem(int row, bool skipLoseFocus, bool noFocus);

  // ---- Operations ----
  // The count of the game-data list when its handle resolves, else the
  // number of children.
  int getItemCount() const;
  // The list scene the handle names, or null.
  TrellisListScene* getLinkedListScene() const;
  // The game-data list the handle names, or null.
  Core::kwObjectList* getGameData() const;
  // The proxy child's _events become the list's _dataEvents, through a
  // binding applied once.
  void bindDataEventsToChild();
  // A selection past the data count returns to the initial one (the count
  // itself is left alone).
  void clampSelection();
  // The selection and the list scene's offset and focused row as at
  // activation.
  void resetSelection();

  int _selectedIndex = 0;
  int _focusItemIndex = 0;
  int _initialSelectedIndex = 0;
  bool _resetSelectedIndex = false;
  bool _wrap = false;
  Core::kwHandle _linkedTrellisListScene;
  bool _linkedListNeedsUpdate = true;
  Core::kwHandle _gameData;
  Core::kwHandle _invalidSourceObject;
  TrellisFunctionalEventList* _dataEvents = nullptr;  // made with the list
  Utils::kwDataBinding* _bindEventsToChild = nullptr;  // counted; runtime
  bool _indexNeedsUpdate = true;
  bool _skipListSceneActivate = false;
};

#define KW_FIELDS_TrellisActionDynamicDataListRefocus(F)                                  \
  F(_list, Core::kwHandleMetaField, Core::kwRefersTo<TrellisList>())                      \
  F(_skipLoseFocus, Core::kwBoolMetaField, Core::kwDefault(true))                         \
  F(_forceListSelectedIndex, Core::kwBoolMetaField)

// Puts a dynamic list's focus back on its selection (after its data
// changed).
class TrellisActionDynamicDataListRefocus : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionDynamicDataListRefocus, TrellisFunctionalAction, KW_FIELDS_TrellisActionDynamicDataListRefocus)
  TrellisActionDynamicDataListRefocus() = default;
  void act() override;
  bool validate() override { return true; }

  Core::kwHandle _list;
  bool _skipLoseFocus = true;
  bool _forceListSelectedIndex = false;
};
