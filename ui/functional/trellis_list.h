#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "ui/functional/trellis_functional.h"

// A list: the functional object behind a choice. It keeps a selected index
// over its children (a static list) or over the entries of a list of game
// objects found by handle (a dynamic data list).
//
// First form: the fields, the item count and plain stepping of the
// selection (cycle and getNextSelectableIndex: the next index in the
// direction, wrapping with _wrap, no disabled children skipped, no focus
// given); the issue of lists (114) completes the cycling rules, the focus,
// the list scene and the data events.

class TrellisListScene;
class TrellisFunctionalEventList;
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

  // The count of the game-data list when its handle resolves, else the
  // number of children.
  int getItemCount() const;
  // The index one step in the direction, or -1 past an end without _wrap
  // (or for an empty list).
  int getNextSelectableIndex(int direction) const;
  // Moves the selection one step in the direction when there is one.
  void cycle(int direction, bool giveFocus);
  // The list scene the handle names, or null.
  TrellisListScene* getLinkedListScene() const;
  // Focuses the item at the index: `_focusItemIndex` here and in the
  // linked list scene, this list's player input type handed to its first
  // child, and the UI instance's input focus for that player given to the
  // first child (within the associated menu).
  //
  // First form: no focus events are sent (skipLeaveEvents is not read);
  // the issue of menus and lists (114) sends the leave and focus events to
  // the item scenes.
  void setFocusItem(int index, bool skipLeaveEvents);
  // With `_indexNeedsUpdate`: `_initialSelectedIndex` becomes the selected
  // index, the linked list scene's `_offset` that index less its
  // `_minOffset` and its `_focusItemIndex` its `_initialFocusItemIndex`;
  // then the functional update.
  //
  // First form: only that; the issue of menus and lists (114) completes the
  // list's update (cycling, data events).
  void update() override;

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
