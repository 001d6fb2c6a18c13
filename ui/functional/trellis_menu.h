#pragma once

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "ui/functional/trellis_functional.h"

// Menus: the units the UI opens and closes, typed by MenuType and ordered by
// MenuPriority; dialogs (a menu shown in one shared dialog scene whose
// options run actions) and notifications (a menu that shows a message for a
// while and then asks to be removed).
//
// The life cycle, with the UI instance's part (trellis_instance_menus.cpp):
// opening fires activate, Activate and Open; the Activate completion gives
// the focus (to the focus override when one was given) and so makes a
// standard menu the active one; the GainFocus completion hands the initial
// active objects the players' focus and enables the menu's input; Open
// registers the menu's scripted widgets. Closing fires deactivate,
// Deactivate and Close; the Deactivate completion drops the active
// objects, the Close completion closes the scene, unregisters the widgets
// and takes the menu out of its list or queue.
//
// The focus override is held with a reference from the opening until the
// Activate completes or the menu closes (the field itself is a plain
// pointer, so the object it names could otherwise go first).

class TrellisScriptedCommonList;
class TrellisList;
class TrellisDialogInfo;
class TrellisNotificationInfo;
class TrellisDialogEventOptionList;
class TrellisFunctionalActionList;
class TrellisMenu;

#define KW_FIELDS_TrellisMenu(F)                                                                              \
  F(_menuType, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getMenuTypeMetaEnum})                          \
  F(_priority, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getMenuPriorityMetaEnum})                      \
  F(_initialActiveObjectList, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctionalHandleList>(),    \
    Core::kwConstruct(), Core::kwReconstruct())                                                               \
  F(_scriptedObjects, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScriptedCommonList>(),              \
    Core::kwConstruct(), Core::kwReconstruct())                                                               \
  F(_activeMenuObjectList, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctionalList>(),             \
    Core::kwConstruct(), Core::kwReconstruct(), Core::kwNotPersistent())                                      \
  F(_loadWithDomain, Core::kwBoolMetaField, Core::kwDefault(true))                                            \
  F(_markForUnload, Core::kwBoolMetaField, Core::kwNotPersistent())                                           \
  F(_shouldPop, Core::kwBoolMetaField, Core::kwNotPersistent())                                               \
  F(_instanced, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisMenu>(), Core::kwNotCounted(),            \
    Core::kwNotPersistent())                                                                                  \
  F(_focusOverride, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctional>(), Core::kwNotCounted(),   \
    Core::kwNotPersistent())                                                                                  \
  F(_externalObject, Core::kwHandleMetaField, Core::kwNotPersistent())

class TrellisMenu : public TrellisFunctional {
  KW_CLASS(TrellisMenu, TrellisFunctional, KW_FIELDS_TrellisMenu)
  TrellisMenu() = default;

  // The functional's, then the type of the first menu up the parents (a
  // menu without one keeps the type it was loaded with).
  void userInstantiate(bool fromFile) override;
  // Drops the focus override's reference.
  void userRelease() override;
  // Activate with a focus override raises only the visual Activate, on the
  // override's scene (or its nearest ancestor's); Open also registers the
  // scripted widgets.
  void onEvent(const Core::kwMetaObject* eventType) override;
  // Focus on Activate, input and initial objects on GainFocus, active
  // objects dropped on Deactivate, scene, widgets and collection on Close;
  // then the functional's handling.
  void eventComplete(const Core::kwMetaObject* eventType) override;

  // Every scripted widget not yet activated is registered with the UI
  // instance, takes this menu as its menu (and, for an instanced menu, the
  // menu's scene) and is activated.
  void activateScriptedObjects();
  // True when opening the menu shows a scene: its own associated scene
  // (a notification's and a dialog's as they show theirs). A menu without
  // one runs its events but draws nothing.
  virtual bool hasSceneToShow() const { return _associatedScene != nullptr; }
  // The widgets become copies (full field copies, in the memory pool of
  // each template widget) of the template menu's widgets, in order.
  void copyScriptedObjects(const TrellisScriptedCommonList* templateObjects);
  // Sets the focus override, holding a reference on it (null: none).
  void setFocusOverride(TrellisFunctional* focusOverride);

  // Gives the focus of a player (1 to 4; another value: the object's own
  // player) within this menu to the object: LoseFocus on the previous
  // holder, GainFocus on the new one; nothing when it holds it already.
  void setActiveObject(TrellisFunctional* object, int player);
  // The first menu has a higher priority than the second (signed).
  static bool compareMenuPriority(const TrellisMenu* a, const TrellisMenu* b);

  int _menuType = Trellis::eMT_Default;
  int _priority = Trellis::eMP_Low;
  TrellisFunctionalHandleList* _initialActiveObjectList = nullptr;  // made with the menu
  TrellisScriptedCommonList* _scriptedObjects = nullptr;            // made with the menu
  TrellisFunctionalList* _activeMenuObjectList = nullptr;           // made with the menu; runtime
  bool _loadWithDomain = true;
  bool _markForUnload = false;
  bool _shouldPop = false;
  TrellisMenu* _instanced = nullptr;           // not counted: the template of an instance
  TrellisFunctional* _focusOverride = nullptr;  // a plain field; held by this menu while set (see above)
  Core::kwHandle _externalObject;

 private:
  // The reference taken on _focusOverride (the object it was taken on).
  TrellisFunctional* _heldFocusOverride = nullptr;
};

class TrellisMenuList : public Core::kwTObjectList<TrellisMenu> {
  KW_CLASS_VIA(TrellisMenuList, Core::kwObjectList, Core::kwTObjectList<TrellisMenu>, KW_NO_FIELDS)
  explicit TrellisMenuList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisMenu>(pool) {}
};

// ---- Dialogs ----

#define KW_FIELDS_TrellisDialogEventOption(F)                                                       \
  F(_name, Core::kwStringMetaField, Core::kwDefault("root"))                                       \
  F(_button, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisButtonTypeMetaEnum})        \
  F(_action, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctionalAction>())

class TrellisFunctionalAction;

// One button of a dialog: the key that chooses it and what choosing does.
class TrellisDialogEventOption : public Core::kwObject {
  KW_CLASS(TrellisDialogEventOption, Core::kwObject, KW_FIELDS_TrellisDialogEventOption)
  TrellisDialogEventOption() = default;
  Core::kwStringRef _name{"root"};
  int _button = Trellis::kKeyAny;
  TrellisFunctionalAction* _action = nullptr;  // counted
};

class TrellisDialogEventOptionList : public Core::kwTObjectList<TrellisDialogEventOption> {
  KW_CLASS_VIA(TrellisDialogEventOptionList, Core::kwObjectList, Core::kwTObjectList<TrellisDialogEventOption>,
               KW_NO_FIELDS)
  explicit TrellisDialogEventOptionList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<TrellisDialogEventOption>(pool) {}
};

class TrellisDialogInfo;

#define KW_FIELDS_TrellisDialogInfo(F)                                                                         \
  F(_title, Core::kwStringMetaField)                                                                          \
  F(_message, Core::kwStringMetaField)                                                                        \
  F(_scene, Core::kwStaticMetaField,                                                                          \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                               \
        &Core::kwStaticStorage<&TrellisDialogInfo::_scene, &TrellisDialogInfo::_classMeta, Core::kwHandleMetaField>}) \
  F(_optionList, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisDialogEventOptionList>(), Core::kwConstruct(), \
    Core::kwReconstruct())

// What a dialog shows: a title, a message and its options; every dialog is
// shown in the one scene of the class-wide _scene handle.
class TrellisDialogInfo : public Core::kwObject {
  KW_CLASS(TrellisDialogInfo, Core::kwObject, KW_FIELDS_TrellisDialogInfo)
  TrellisDialogInfo() = default;
  Core::kwStringRef _title;
  Core::kwStringRef _message;
  inline static Core::kwHandle _scene;
  TrellisDialogEventOptionList* _optionList = nullptr;  // made with the info
};

#define KW_FIELDS_TrellisDialog(F)                                                                       \
  F(_dialogInfo, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisDialogInfo>())                      \
  F(_optionsList, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisList>(), Core::kwConstruct(),      \
    Core::kwReconstruct())

class TrellisDialog : public TrellisMenu {
  KW_CLASS(TrellisDialog, TrellisMenu, KW_FIELDS_TrellisDialog)
  TrellisDialog() = default;
  // The options list first among the initial active objects and among
  // the children, its events only up and down cycling its selection and
  // its children an empty list; then the menu's.
  void userInstantiate(bool fromFile) override;
  // A dialog with an info is prepared when it is activated.
  void activate() override;
  // Binds the dialog to the shared dialog scene (its data object the
  // info), its "root" options to its own key events and every functional
  // descendant to the visual of the scene whose handle name ends with the
  // last "_" piece of its own. While the class-wide scene handle is unset
  // (it is never read from a file), the dialog's own scene serves.
  virtual void prepareDialog();
  // Its own scene, or the shared dialog scene once a program sets it.
  bool hasSceneToShow() const override;
  // Appends the action to the key event of the button in the list (made
  // in this dialog's pool when there is none), unless it is there.
  void addKeyAction(TrellisFunctionalEventList* events, int button, TrellisFunctionalAction* action);
  TrellisDialogInfo* _dialogInfo = nullptr;  // counted
  TrellisList* _optionsList = nullptr;       // made with the dialog
};

class TrellisDialogList : public Core::kwTObjectList<TrellisDialog> {
  KW_CLASS_VIA(TrellisDialogList, Core::kwObjectList, Core::kwTObjectList<TrellisDialog>, KW_NO_FIELDS)
  explicit TrellisDialogList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisDialog>(pool) {}
};

// ---- Notifications ----

#define KW_FIELDS_TrellisNotificationInfo(F)                                  \
  F(_message, Core::kwStringMetaField)                                        \
  F(_displayTime, Core::kwFloatMetaField, Core::kwDefault(3.0f))              \
  F(_highPriority, Core::kwBoolMetaField)                                     \
  F(_removeDuplicates, Core::kwBoolMetaField)

class TrellisNotificationInfo : public Core::kwObject {
  KW_CLASS(TrellisNotificationInfo, Core::kwObject, KW_FIELDS_TrellisNotificationInfo)
  TrellisNotificationInfo() = default;
  Core::kwStringRef _message;
  float _displayTime = 3.0f;  // seconds
  bool _highPriority = false;
  bool _removeDuplicates = false;
};

#define KW_FIELDS_TrellisNotification(F)                                                                   \
  F(_notificationScene, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>())                      \
  F(_notificationInfo, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisNotificationInfo>(),            \
    Core::kwConstruct(), Core::kwReconstruct())                                                            \
  F(_time, Core::kwFloatMetaField, Core::kwNotPersistent())                                                \
  F(_popDelayTime, Core::kwFloatMetaField, Core::kwDefault(1.0f), Core::kwNotPersistent())                 \
  F(_isDeactivating, Core::kwBoolMetaField, Core::kwNotPersistent())

class TrellisNotification : public TrellisMenu {
  KW_CLASS(TrellisNotification, TrellisMenu, KW_FIELDS_TrellisNotification)
  TrellisNotification() = default;

  // The menu's, then the type is eMT_Notification whatever was loaded.
  void userInstantiate(bool fromFile) override;
  // The scene's data object cleared and the active objects dropped, then
  // the functional's.
  void deactivate() override;
  // The functional's update, then the time at the head of the queue runs:
  // past the display time the scene gets the visual LoseFocus, past the
  // display and pop delay times the notification asks to be removed (never
  // both in one frame). Times that are not finite read as 0.
  void update() override;
  // Shows the notification in its scene.
  virtual void attachNotificationScene();
  // Its own scene, or the notification scene it is shown in.
  bool hasSceneToShow() const override { return _associatedScene != nullptr || _notificationScene != nullptr; }
  TrellisScene* _notificationScene = nullptr;                // counted
  TrellisNotificationInfo* _notificationInfo = nullptr;      // made with the notification
  float _time = 0.0f;                                        // seconds at the head of the queue
  float _popDelayTime = 1.0f;
  bool _isDeactivating = false;
};

class TrellisNotificationList : public Core::kwTObjectList<TrellisNotification> {
  KW_CLASS_VIA(TrellisNotificationList, Core::kwObjectList, Core::kwTObjectList<TrellisNotification>, KW_NO_FIELDS)
  explicit TrellisNotificationList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<TrellisNotification>(pool) {}
};
