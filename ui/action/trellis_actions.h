/*
 * Declares the actions that UI data can contain, each with a table of reflected fields and the
 * members those fields describe. Functional actions change menus, focus, lists, scenes and input,
 * and serve as event actions or as checks made by an event; visual actions are placed on a
 * sequence's timeline. What an action works on is mostly named by a handle, resolved when the
 * action runs, so validating and running can see different results. Some visual classes are plain
 * data and inherit the empty act() and the false validate() of TrellisAction.
 */
#pragma once

#include "core/object/fields/handle_kind.h"
#include "core/object/handles/handle.h"
#include "ui/action/trellis_action.h"
#include "ui/action/trellis_time.h"

// The concrete actions. A handle resolves when it is set and yields an
// object of its class; an action whose required handle does not resolve
// does nothing. Handle fields marked in the Parts' tables with full-copy
// mode 1 carry kwDeepCopy{kwCopyShared}.

class TrellisScene;
// Forward declarations are enough here, as the members refer to these classes through handles and
// pointers.
class TrellisMenu;
class TrellisFunctional;
class TrellisList;
class TrellisVisual;
class TrellisCamera;
class TrellisAnimation;
class TrellisDebugMenuItem;
class CSound;
class CSoundInstance;

// Fully qualified from the global namespace, so it expands to the same setting wherever a field
// table is used.
#define KW_TRELLIS_SHARED_COPY ::Core::kwDeepCopy{::Core::kwCopyShared}

// ---- Functional actions ----

#define KW_FIELDS_TrellisActionActivateScene(F) \
  F(_scene, Core::kwHandleMetaField, Core::kwRefersTo<TrellisScene>(), KW_TRELLIS_SHARED_COPY)
// Puts the scene into the instance's active scenes.
class TrellisActionActivateScene : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionActivateScene, TrellisFunctionalAction, KW_FIELDS_TrellisActionActivateScene)
  TrellisActionActivateScene() = default;
  void act() override;
  // Resolves the handle, so a handle that is set but names no scene fails.
  bool validate() override;
  Core::kwHandle _scene;
};

// Forgets the input's activator.
class TrellisActionClearActivator : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionClearActivator, TrellisFunctionalAction, KW_NO_FIELDS)
  TrellisActionClearActivator() = default;
  void act() override;
  // Holds even without an input object; act() then does nothing.
  bool validate() override { return true; }
};

// The handle has no shared-copy setting, unlike the scene, list and sender handles in this header.
#define KW_FIELDS_TrellisActionCloseMenu(F) F(_menu, Core::kwHandleMetaField, Core::kwRefersTo<TrellisMenu>())
// Closes the front menu of the menu's type when it is that menu.
class TrellisActionCloseMenu : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionCloseMenu, TrellisFunctionalAction, KW_FIELDS_TrellisActionCloseMenu)
  TrellisActionCloseMenu() = default;
  // Needs both a menu that resolves and a UI instance.
  void act() override;
  // The handle is set (it is not resolved).
  bool validate() override { return !_menu.isNull(); }
  Core::kwHandle _menu;
};

#define KW_FIELDS_TrellisActionCycleNext(F)                                                           \
  F(_list, Core::kwHandleMetaField, Core::kwRefersTo<TrellisList>(), KW_TRELLIS_SHARED_COPY)          \
  F(_doNotFocus, Core::kwBoolMetaField)
// Both cycle actions use one table, so a field added to it must be declared as a member in both
// classes.
#define KW_FIELDS_TrellisActionCyclePrev(F) KW_FIELDS_TrellisActionCycleNext(F)

// Moves a list's selection one step forward (the next class: back).
class TrellisActionCycleNext : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionCycleNext, TrellisFunctionalAction, KW_FIELDS_TrellisActionCycleNext)
  TrellisActionCycleNext() = default;
  void act() override;
  // True only if the list resolves and has a selectable item ahead in this direction, which lets
  // an event react to the end of a list.
  bool validate() override;
  Core::kwHandle _list;
  // When set, the selection moves but the list is told not to move the focus.
  bool _doNotFocus = false;
};

// The mirror of TrellisActionCycleNext: the same fields and the same shared helpers, called with
// kCyclePrev. The direction is fixed by the class and is not a field.
class TrellisActionCyclePrev : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionCyclePrev, TrellisFunctionalAction, KW_FIELDS_TrellisActionCyclePrev)
  TrellisActionCyclePrev() = default;
  void act() override;
  bool validate() override;
  Core::kwHandle _list;
  bool _doNotFocus = false;
};

#define KW_FIELDS_TrellisActionDeactivateScene(F) \
  F(_scene, Core::kwHandleMetaField, Core::kwRefersTo<TrellisScene>(), KW_TRELLIS_SHARED_COPY)
// Deactivates an active scene and raises its visual Deactivate event.
class TrellisActionDeactivateScene : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionDeactivateScene, TrellisFunctionalAction, KW_FIELDS_TrellisActionDeactivateScene)
  TrellisActionDeactivateScene() = default;
  void act() override;
  // Tests only that the handle is set. It can pass for a scene that is not active, and act() then
  // leaves that scene alone.
  bool validate() override { return !_scene.isNull(); }
  Core::kwHandle _scene;
};

// The default given for _playerType repeats the member initializer below; the two have to stay the
// same.
#define KW_FIELDS_TrellisActionEnableInput(F)                                                              \
  F(_enabled, Core::kwBoolMetaField)                                                                       \
  F(_playerType, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisPlayerInputTypeMetaEnum},       \
    Core::kwDefault<int>(Trellis::kNone))                                                                  \
  F(_sender, Core::kwHandleMetaField, Core::kwRefersTo<TrellisFunctional>(), KW_TRELLIS_SHARED_COPY)
// Switches the whole input (kNone) or one player's input on or off.
class TrellisActionEnableInput : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionEnableInput, TrellisFunctionalAction, KW_FIELDS_TrellisActionEnableInput)
  TrellisActionEnableInput() = default;
  void act() override;
  // Does not depend on the input or the sender; without an input object act() returns early.
  bool validate() override { return true; }
  // False by default, so an action left unconfigured switches the input off.
  bool _enabled = false;
  // kNone means the whole input. Any other value picks one player, unless _sender supplies a
  // different one.
  int _playerType = Trellis::kNone;
  // Optional: when it resolves, its player replaces _playerType, which lets one action serve
  // whichever player triggered it.
  Core::kwHandle _sender;
};

#define KW_FIELDS_TrellisActionGiveFocus(F)                                                                \
  F(_focusObject, Core::kwHandleMetaField, Core::kwRefersTo<TrellisFunctional>(), KW_TRELLIS_SHARED_COPY)  \
  F(_focusMenu, Core::kwHandleMetaField, Core::kwRefersTo<TrellisMenu>(), KW_TRELLIS_SHARED_COPY)          \
  F(_focusObjectRef, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctional>(), Core::kwNotPersistent()) \
  F(_playerInputType, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisPlayerInputTypeMetaEnum},  \
    Core::kwDefault<int>(Trellis::kP1))                                                                    \
  F(_playLoseFocusAnimation, Core::kwBoolMetaField, Core::kwDefault(true))                                 \
  F(_playGainFocusAnimation, Core::kwBoolMetaField, Core::kwDefault(true))                                 \
  F(_activateNew, Core::kwBoolMetaField, Core::kwDefault(true))                                            \
  F(_deactivateOld, Core::kwBoolMetaField, Core::kwDefault(true))
// Gives the focus to an object (cached in _focusObjectRef once resolved).
class TrellisActionGiveFocus : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionGiveFocus, TrellisFunctionalAction, KW_FIELDS_TrellisActionGiveFocus)
  TrellisActionGiveFocus() = default;
  void act() override;
  // Either source will do: the object cached by an earlier run or a handle that is set. A set
  // handle may still fail to resolve in act().
  bool validate() override { return _focusObjectRef != nullptr || !_focusObject.isNull(); }
  // Read only while _focusObjectRef is null, so changing it after a successful run has no effect
  // unless the cache is cleared too.
  Core::kwHandle _focusObject;
  // Optional, and resolved anew on each run.
  Core::kwHandle _focusMenu;
  TrellisFunctional* _focusObjectRef = nullptr;  // counted; a cache never refreshed once set
  // Handed to giveFocus() as it is, without the resolvePrimary() step that the input action uses.
  int _playerInputType = Trellis::kP1;
  bool _playLoseFocusAnimation = true;
  bool _playGainFocusAnimation = true;
  bool _activateNew = true;
  bool _deactivateOld = true;
};

#define KW_FIELDS_TrellisActionOpenMenu(F)                                \
  F(_menu, Core::kwHandleMetaField, Core::kwRefersTo<TrellisMenu>())      \
  F(_focusItem, Core::kwHandleMetaField, Core::kwRefersTo<TrellisFunctional>())
// Opens a menu with a focus item.
class TrellisActionOpenMenu : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionOpenMenu, TrellisFunctionalAction, KW_FIELDS_TrellisActionOpenMenu)
  TrellisActionOpenMenu() = default;
  void act() override;
  // A set handle is enough to pass; act() also needs it to resolve and needs a UI instance.
  bool validate() override { return !_menu.isNull(); }
  Core::kwHandle _menu;
  // May be left unset, in which case the menu opens without a focus item from this action.
  Core::kwHandle _focusItem;
};

// The table marks the scene as a plain reference that is not counted, which must match how the
// member is handled: neither side may release it.
#define KW_FIELDS_TrellisActionRemoveActiveScene(F)                                                   \
  F(_scene, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>(), Core::kwNotCounted(),       \
    KW_TRELLIS_SHARED_COPY)
// Queues a scene for removal from the active scenes.
class TrellisActionRemoveActiveScene : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionRemoveActiveScene, TrellisFunctionalAction, KW_FIELDS_TrellisActionRemoveActiveScene)
  TrellisActionRemoveActiveScene() = default;
  void act() override;
  // Passes even for a null scene, for which act() does nothing.
  bool validate() override { return true; }
  // Whatever owns the scene must keep it alive for as long as the action can run.
  TrellisScene* _scene = nullptr;  // not counted
};

#define KW_FIELDS_TrellisActionSetPrimary(F)                                                              \
  F(_player, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisPlayerInputTypeMetaEnum},          \
    Core::kwDefault<int>(Trellis::kP1))                                                                   \
  F(_sender, Core::kwHandleMetaField, Core::kwRefersTo<TrellisFunctional>(), KW_TRELLIS_SHARED_COPY)
// Makes a player the input's primary one.
class TrellisActionSetPrimary : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionSetPrimary, TrellisFunctionalAction, KW_FIELDS_TrellisActionSetPrimary)
  TrellisActionSetPrimary() = default;
  void act() override;
  // Not a pure test: like act(), it first copies the sender's player into _player.
  bool validate() override;
  // The configured player, and also where the sender's player is stored. After a run with a sender
  // it holds that player, not the value that was loaded.
  int _player = Trellis::kP1;
  Core::kwHandle _sender;

 private:
  // Called first by both act() and validate(), so the two judge and use the same player as long as
  // the sender does not change in between.
  void takeSendersPlayer();
};

#define KW_FIELDS_TrellisActionSetSelectedIndex(F)                                                    \
  F(_list, Core::kwHandleMetaField, Core::kwRefersTo<TrellisList>(), KW_TRELLIS_SHARED_COPY)          \
  F(_index, Core::kwUnsignedIntMetaField)
// Sets a list's selected index.
class TrellisActionSetSelectedIndex : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionSetSelectedIndex, TrellisFunctionalAction, KW_FIELDS_TrellisActionSetSelectedIndex)
  TrellisActionSetSelectedIndex() = default;
  void act() override;
  // The range check for _index is made here; act() stores the index without comparing it to the
  // item count.
  bool validate() override;
  Core::kwHandle _list;
  // Unsigned, so there is no negative index for "nothing selected"; it is cast to int when stored
  // in the list.
  unsigned _index = 0;
};

#define KW_FIELDS_TrellisActionDebugAccept(F) \
  F(_menuItem, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisDebugMenuItem>())
// Accepts a debug menu item.
class TrellisActionDebugAccept : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionDebugAccept, TrellisFunctionalAction, KW_FIELDS_TrellisActionDebugAccept)
  TrellisActionDebugAccept() = default;
  void act() override;
  // Passes with a null item too; act() then does nothing.
  bool validate() override { return true; }
  // Overridden because _menuItem is a counted raw pointer, which gives nothing back by itself.
  void userRelease() override;
  TrellisDebugMenuItem* _menuItem = nullptr;  // counted
};

#define KW_FIELDS_TrellisActionDebugChangeValue(F)                                                   \
  F(_menuItem, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisDebugMenuItem>())                 \
  F(_direction, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisCycleDirectionMetaEnum})
// Changes a debug menu item's value up or down.
class TrellisActionDebugChangeValue : public TrellisFunctionalAction {
  KW_CLASS(TrellisActionDebugChangeValue, TrellisFunctionalAction, KW_FIELDS_TrellisActionDebugChangeValue)
  TrellisActionDebugChangeValue() = default;
  void act() override;
  bool validate() override { return true; }
  // Gives back the counted menu item, as in the accept action.
  void userRelease() override;
  TrellisDebugMenuItem* _menuItem = nullptr;  // counted
  // Passed unchanged to the item's changeValue(). It uses the enum that also describes the
  // direction of the cycle actions.
  int _direction = 0;
};

// ---- Visual actions ----

#define KW_FIELDS_TrellisActionPlayAnimation(F)                                                                   \
  F(_startFrame, Core::kwPropertyFieldMetaField,                                                                 \
    TrellisFrameProperty<TrellisActionPlayAnimation, &TrellisActionPlayAnimation::_startTimeFloat>{})            \
  F(_endFrame, Core::kwPropertyFieldMetaField,                                                                   \
    TrellisFrameProperty<TrellisActionPlayAnimation, &TrellisActionPlayAnimation::_endTimeFloat, true>{})        \
  F(_scene, Core::kwHandleMetaField, Core::kwRefersTo<TrellisScene>(), KW_TRELLIS_SHARED_COPY)                   \
  F(_anim, Core::kwHandleMetaField, Core::kwRefersTo<TrellisAnimation>(), KW_TRELLIS_SHARED_COPY)                \
  F(_startTimeFloat, Core::kwFloatMetaField, Core::kwNotPersistent())                                            \
  F(_endTimeFloat, Core::kwFloatMetaField, Core::kwDefault(-1.0f), Core::kwNotPersistent())                      \
  F(_timeScale, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                                   \
  F(_manualTimeControl, Core::kwBoolMetaField)                                                                   \
  F(_controllersToDisable, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getControllerMetaEnum})               \
  F(_signalObject, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisual>(), Core::kwNotCounted())

// Plays an animation on a scene.
class TrellisActionPlayAnimation : public TrellisVisualAction {
  KW_CLASS(TrellisActionPlayAnimation, TrellisVisualAction, KW_FIELDS_TrellisActionPlayAnimation)
  TrellisActionPlayAnimation() = default;
  void act() override;
  // Both handles must be set, but neither is resolved, so act() may still find no scene or no
  // animation and do nothing.
  bool validate() override { return !_scene.isNull() && !_anim.isNull(); }
  // The animation the handle names, or null.
  TrellisAnimation* resolveAnimation() const;

  // The start and end are kept in data as frames. The field table ties these two properties to
  // _startTimeFloat and _endTimeFloat, which are marked not persistent themselves, so a change to
  // either pair has to keep the link in the table.
  KW_TRELLIS_PROPERTY_SLOT(_startFrame)
  KW_TRELLIS_PROPERTY_SLOT(_endFrame)
  Core::kwHandle _scene;
  // Used for scheduling as well as for playing: the sequence reads this animation's length when it
  // computes its duration.
  Core::kwHandle _anim;
  float _startTimeFloat = 0.0f;
  // The initializer and the default in the field table are both -1.0; change them together.
  float _endTimeFloat = -1.0f;
  // Works in two places: it is passed to the scene for playback, and it divides the animation's
  // length in the sequence's duration. At 2.0 an animation of length 3.0 counts as 1.5 seconds, at
  // 0.5 as 6.0.
  float _timeScale = 1.0f;
  bool _manualTimeControl = false;
  int _controllersToDisable = 0;
  TrellisVisual* _signalObject = nullptr;  // not counted
};

#define KW_FIELDS_TrellisActionSetActiveCamera(F) \
  F(_camera, Core::kwHandleMetaField, Core::kwRefersTo<TrellisCamera>(), KW_TRELLIS_SHARED_COPY)
// Makes a camera the instance's active one (Deactivate and Activate camera
// events on the previous and the new one).
class TrellisActionSetActiveCamera : public TrellisVisualAction {
  KW_CLASS(TrellisActionSetActiveCamera, TrellisVisualAction, KW_FIELDS_TrellisActionSetActiveCamera)
  TrellisActionSetActiveCamera() = default;
  // Does nothing when the camera is already the active one, so repeating the action raises no
  // further events.
  void act() override;
  // Tests the handle only; whether it resolves is found out in act().
  bool validate() override { return !_camera.isNull(); }
  Core::kwHandle _camera;
};

#define KW_FIELDS_TrellisActionSetHidden(F)                                                        \
  F(_object, Core::kwHandleMetaField, Core::kwRefersTo<TrellisVisual>(), KW_TRELLIS_SHARED_COPY)   \
  F(_hidden, Core::kwBoolMetaField)
// Hides or shows a visual.
class TrellisActionSetHidden : public TrellisVisualAction {
  KW_CLASS(TrellisActionSetHidden, TrellisVisualAction, KW_FIELDS_TrellisActionSetHidden)
  TrellisActionSetHidden() = default;
  void act() override;
  // Resolves the object, unlike the camera and animation checks, so a handle that names nothing
  // fails here.
  bool validate() override;
  Core::kwHandle _object;
  // False by default, which makes an unconfigured action show its visual.
  bool _hidden = false;
};

#define KW_FIELDS_TrellisActionComment(F) F(_comment, Core::kwStringMetaField)
// A note for the designers: does nothing and never validates.
class TrellisActionComment : public TrellisVisualAction {
  // Neither act() nor validate() is overridden; the versions in TrellisAction do nothing and
  // return false. On a timeline the entry still counts towards the duration through its time.
  KW_CLASS(TrellisActionComment, TrellisVisualAction, KW_FIELDS_TrellisActionComment)
  TrellisActionComment() = default;
  Core::kwStringRef _comment;
};

#define KW_FIELDS_TrellisActionPlaySound(F)                                                        \
  F(_soundInstance, Core::kwHandleMetaField, Core::kwRefersTo<CSoundInstance>(), Core::kwNotPersistent()) \
  F(_invokeTime, Core::kwFloatMetaField)                                                           \
  F(_sound, Core::kwHandleMetaField, Core::kwRefersTo<CSound>())                                   \
  F(_fadeWhenStopped, Core::kwBoolMetaField, Core::kwDefault(true))
// Loaded with its data; it has no effect of its own and never validates.
class TrellisActionPlaySound : public TrellisVisualAction {
  KW_CLASS(TrellisActionPlaySound, TrellisVisualAction, KW_FIELDS_TrellisActionPlaySound)
  TrellisActionPlaySound() = default;
  // Not persistent, so it is left out of saved data, whereas _sound is kept.
  Core::kwHandle _soundInstance;
  // Has no part in scheduling: a sequence goes by the _time of the entry that holds the action.
  float _invokeTime = 0.0f;
  Core::kwHandle _sound;
  bool _fadeWhenStopped = true;
};

#define KW_FIELDS_TrellisOpenProjectAction(F)                                                                  \
  F(_project, Core::kwHandleMetaField)                                                                         \
  F(_projectPriority, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getPriorityMetaEnum},                    \
    Core::kwDefault<int>(Trellis::kPriorityHigh))                                                              \
  F(_control, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getControllerMetaEnum},                          \
    Core::kwDefault<int>(Trellis::kControllerAll))
// Data of the project actions: no effect, never valid.
class TrellisOpenProjectAction : public TrellisVisualAction {
  KW_CLASS(TrellisOpenProjectAction, TrellisVisualAction, KW_FIELDS_TrellisOpenProjectAction)
  TrellisOpenProjectAction() = default;
  // The field table names no class for this handle, unlike the other handles in this header.
  Core::kwHandle _project;
  int _projectPriority = Trellis::kPriorityHigh;
  // Starts at kControllerAll, matching the default in the field table.
  int _control = Trellis::kControllerAll;
};

// Has no data and overrides nothing, so running it has no effect; it exists as a registered class
// that data can name.
class TrellisPopProjectAction : public TrellisVisualAction {
  KW_CLASS(TrellisPopProjectAction, TrellisVisualAction, KW_NO_FIELDS)
  TrellisPopProjectAction() = default;
};

// Like TrellisPopProjectAction, a registered class with no fields and no behaviour of its own.
class TrellisRemoveProjectAction : public TrellisVisualAction {
  KW_CLASS(TrellisRemoveProjectAction, TrellisVisualAction, KW_NO_FIELDS)
  TrellisRemoveProjectAction() = default;
};

// Neither field has an explicit default here; the members start as null and 0.
#define KW_FIELDS_TrellisSetFocusAction(F)                                                           \
  F(_placeable, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisual>(), Core::kwNotCounted()) \
  F(_control, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getControllerMetaEnum})
// Data only: act() is the empty base version, so no focus moves. The action that does move it is
// TrellisActionGiveFocus.
class TrellisSetFocusAction : public TrellisVisualAction {
  KW_CLASS(TrellisSetFocusAction, TrellisVisualAction, KW_FIELDS_TrellisSetFocusAction)
  TrellisSetFocusAction() = default;
  // Nothing in this class takes or releases a reference to it, in line with the uncounted setting
  // in the table.
  TrellisVisual* _placeable = nullptr;  // not counted
  int _control = 0;
};
