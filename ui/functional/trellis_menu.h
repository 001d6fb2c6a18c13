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
// First form: the classes with their fields, the menu's focus slots
// (setActiveObject) and the priority order of the system queue; the rest
// of the life cycle comes with the issue of menus (114): the inherited menu
// type, the focus override on Activate, the focus, input and removal on
// event completion, the scripted widgets on Open, the dialog's key events
// and scene, the notification's timing.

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
  TrellisFunctional* _focusOverride = nullptr;  // not counted
  Core::kwHandle _externalObject;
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
  // Binds the dialog to the shared dialog scene (nothing yet).
  virtual void prepareDialog() {}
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
  // Shows the notification in its scene.
  virtual void attachNotificationScene();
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
