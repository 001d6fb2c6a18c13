#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/vec2.h"
#include "ui/action/trellis_action.h"
#include "ui/instance/trellis_enums.h"

// Events: what ties something that happens in the UI to an action sequence.
// An owner (a functional object or a visual) told that an event of a kind
// happened triggers its events of that kind; an owner that polls its
// events lets each decide, by validating, whether it triggers. A triggered
// event starts its sequence and joins the UI instance's event queue, whose
// head advances once a frame; when the sequence finishes, its event actions
// run and the owner is told through eventComplete.
//
// The input the key events consult (TrellisInput, abstract: the framework
// supplies the concrete one) lives here too.

class TrellisFunctional;
class TrellisVisual;
class TrellisAnimation;

#define KW_FIELDS_TrellisEvent(F)                                                                              \
  F(_cachedActionSequence, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisActionSequence>(),              \
    Core::kwNotPersistent())                                                                                   \
  F(_processBegun, Core::kwBoolMetaField, Core::kwNotPersistent())                                             \
  F(_sender, Core::kwHandleMetaField, Core::kwRefersTo<TrellisObject>(), Core::kwNotPersistent())

class TrellisObject;

class TrellisEvent : public Core::kwObject {
  KW_CLASS(TrellisEvent, Core::kwObject, KW_FIELDS_TrellisEvent)
  TrellisEvent() = default;

  // The head of the instance's queue advances: the cached sequence's
  // update; once it finishes, the sender's eventComplete with this event's
  // kind, and the event leaves the queue. Returns whether it finished.
  virtual bool updateSequence();

  // Ends the event now whatever the frame step: the rest of its sequence,
  // its event actions and the sender's eventComplete, then it leaves the
  // queue.
  void complete();
  // The sender the handle resolves to when it is a UI object, else null.
  TrellisObject* getSender() const;

  TrellisActionSequence* _cachedActionSequence = nullptr;  // counted: the sequence last started
  bool _processBegun = false;
  Core::kwHandle _sender;  // the owner that fired or polled the event last

 protected:
  // Starts the sequence with the event actions, caches it and queues the
  // event.
  void startAndQueue(TrellisActionSequence* sequence, TrellisFunctionalActionList* eventActions);
  // The sequence a handle names, or a new empty one in this event's pool
  // (the caller holds the one reference either way).
  TrellisActionSequence* sequenceFor(Core::kwHandle& handle);
  // Tells the sender this event's kind completed.
  void tellSender();
};

class TrellisEventList : public Core::kwTObjectList<TrellisEvent> {
  KW_CLASS_VIA(TrellisEventList, Core::kwObjectList, Core::kwTObjectList<TrellisEvent>, KW_NO_FIELDS)
  explicit TrellisEventList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisEvent>(pool) {}
};

// ---- Functional events ----

#define KW_FIELDS_TrellisFunctionalEvent(F)                                                                   \
  F(_successActions, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctionalActionList>(),             \
    Core::kwShallowCopy{Core::kwCopyReset})                                                                   \
  F(_successActionSequence, Core::kwHandleMetaField, Core::kwRefersTo<TrellisActionSequence>())               \
  F(_failureActions, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctionalActionList>(),             \
    Core::kwShallowCopy{Core::kwCopyReset})                                                                   \
  F(_failureActionSequence, Core::kwHandleMetaField, Core::kwRefersTo<TrellisActionSequence>())               \
  F(_bindingList, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataBindingList>())

class TrellisFunctionalEvent : public TrellisEvent {
  KW_CLASS(TrellisFunctionalEvent, TrellisEvent, KW_FIELDS_TrellisFunctionalEvent)
  TrellisFunctionalEvent() = default;

  // ---- Virtual operations after updateSequence, in slot order ----
  // Whether the event triggers when its owner polls it.
  virtual bool validate(TrellisFunctional* /*owner*/) { return false; }
  // Called with the success sequence before it starts.
  virtual void triggerSuccessAction(TrellisActionSequence* /*sequence*/) const {}
  // Succeeds when every success action validates (a missing list succeeds,
  // an empty one fails) and starts the success or the failure sequence.
  virtual void trigger();

  // Polling: the bindings are updated, the owner becomes the sender; with
  // success actions and when it validates, it triggers (true).
  bool process(TrellisFunctional* owner);

  TrellisFunctionalActionList* _successActions = nullptr;  // counted
  Core::kwHandle _successActionSequence;
  TrellisFunctionalActionList* _failureActions = nullptr;  // counted
  Core::kwHandle _failureActionSequence;
  Utils::kwDataBindingList* _bindingList = nullptr;  // counted
};

class TrellisFunctionalEventList : public Core::kwTObjectList<TrellisFunctionalEvent> {
  KW_CLASS_VIA(TrellisFunctionalEventList, Core::kwObjectList, Core::kwTObjectList<TrellisFunctionalEvent>,
               KW_NO_FIELDS)
  explicit TrellisFunctionalEventList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<TrellisFunctionalEvent>(pool) {}
};

// The functional kinds without fields of their own.
#define KW_TRELLIS_FUNCTIONAL_EVENT_KINDS(K)                                                                    \
  K(TrellisFunctionalEventGainFocus) K(TrellisFunctionalEventLoseFocus) K(TrellisFunctionalEventActivate)         \
  K(TrellisFunctionalEventDeactivate) K(TrellisFunctionalEventOpen) K(TrellisFunctionalEventClose)               \
  K(TrellisFunctionalEventGameCommunication)

#define KW_TRELLIS_DECLARE_FUNCTIONAL_KIND(Name)        \
  class Name : public TrellisFunctionalEvent {          \
    KW_CLASS(Name, TrellisFunctionalEvent, KW_NO_FIELDS) \
    Name() = default;                                   \
  };
KW_TRELLIS_FUNCTIONAL_EVENT_KINDS(KW_TRELLIS_DECLARE_FUNCTIONAL_KIND)
#undef KW_TRELLIS_DECLARE_FUNCTIONAL_KIND

class TrellisKeyRepeatInfo;

#define KW_FIELDS_TrellisKeyEvent(F)                                                                              \
  F(Key, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisButtonTypeMetaEnum},                          \
    Core::kwDefault<int>(Trellis::kKeyNone))                                                                     \
  F(KeyReason, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisKeyReasonMetaEnum})                     \
  F(PlayerInputType, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisPlayerInputTypeMetaEnum},         \
    Core::kwDefault<int>(Trellis::kPrimary))                                                                     \
  F(tempPlayerInputType, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisPlayerInputTypeMetaEnum},     \
    Core::kwDefault<int>(Trellis::kNone), Core::kwNotPersistent())                                               \
  F(_disableInput, Core::kwBoolMetaField)                                                                        \
  F(_enableInput, Core::kwBoolMetaField)                                                                         \
  F(_repeatInfo, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisKeyRepeatInfo>())                           \
  F(_currentHoldDuration, Core::kwFloatMetaField, Core::kwNotPersistent())

// A key of a player: polled by its owner with key input; triggering counts
// as handling the key.
class TrellisKeyEvent : public TrellisFunctionalEvent {
  KW_CLASS(TrellisKeyEvent, TrellisFunctionalEvent, KW_FIELDS_TrellisKeyEvent)
  TrellisKeyEvent() = default;
  bool validate(TrellisFunctional* owner) override;
  // With _disableInput: the player's input off, and the sequence switches
  // it on again when it finishes when _enableInput is set.
  void triggerSuccessAction(TrellisActionSequence* sequence) const override;

  int Key = Trellis::kKeyNone;
  int KeyReason = Trellis::kTrigger;
  int PlayerInputType = Trellis::kPrimary;
  int tempPlayerInputType = Trellis::kNone;  // the player the last validate resolved
  bool _disableInput = false;
  bool _enableInput = false;
  TrellisKeyRepeatInfo* _repeatInfo = nullptr;  // counted; null: the input's default
  float _currentHoldDuration = 0.0f;
};

// ---- Visual events ----

#define KW_FIELDS_TrellisVisualEvent(F)                                                                        \
  F(_actionSequence, Core::kwHandleMetaField, Core::kwRefersTo<TrellisActionSequence>(),                      \
    Core::kwDeepCopy{Core::kwCopyShared})                                                                     \
  F(_functionalActions, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctionalActionList>(),          \
    Core::kwNotPersistent())                                                                                  \
  F(_bindingList, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataBindingList>())

class TrellisVisualEvent : public TrellisEvent {
  KW_CLASS(TrellisVisualEvent, TrellisEvent, KW_FIELDS_TrellisVisualEvent)
  TrellisVisualEvent() = default;

  // ---- Virtual operations after updateSequence, in slot order ----
  virtual bool validate(TrellisVisual* /*owner*/) { return false; }
  // Starts the authored sequence (or an empty one) with _functionalActions.
  virtual void trigger();

  // Polling: the bindings are updated; when it validates, it triggers
  // (true). The sender is not changed.
  bool process(TrellisVisual* owner);

  Core::kwHandle _actionSequence;
  TrellisFunctionalActionList* _functionalActions = nullptr;  // counted; filled by code
  Utils::kwDataBindingList* _bindingList = nullptr;           // counted
};

class TrellisVisualEventList : public Core::kwTObjectList<TrellisVisualEvent> {
  KW_CLASS_VIA(TrellisVisualEventList, Core::kwObjectList, Core::kwTObjectList<TrellisVisualEvent>, KW_NO_FIELDS)
  explicit TrellisVisualEventList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisVisualEvent>(pool) {}
};

#define KW_TRELLIS_VISUAL_EVENT_KINDS(K)                                                                      \
  K(TrellisVisualEventGainFocus) K(TrellisVisualEventLoseFocus) K(TrellisVisualEventActivate)                 \
  K(TrellisVisualEventDeactivate) K(TrellisVisualEventOpen) K(TrellisVisualEventClose)                        \
  K(TrellisVisualEventListWrapNext) K(TrellisVisualEventListWrapPrev) K(TrellisEventActivateCamera)           \
  K(TrellisEventDeactivateCamera) K(TrellisVisualEventDirty) K(TrellisEventSetHidden)                         \
  K(TrellisVisualEventGameCommunication) K(TrellisEventProjectGainFocus) K(TrellisEventProjectLoseFocus)

#define KW_TRELLIS_DECLARE_VISUAL_KIND(Name)         \
  class Name : public TrellisVisualEvent {           \
    KW_CLASS(Name, TrellisVisualEvent, KW_NO_FIELDS) \
    Name() = default;                                \
  };
KW_TRELLIS_VISUAL_EVENT_KINDS(KW_TRELLIS_DECLARE_VISUAL_KIND)
#undef KW_TRELLIS_DECLARE_VISUAL_KIND

#define KW_FIELDS_TrellisVisualKeyEvent(F)                                                  \
  F(_signal, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getSignalMetaEnum})            \
  F(_control, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getControllerMetaEnum})

class TrellisVisualKeyEvent : public TrellisVisualEvent {
  KW_CLASS(TrellisVisualKeyEvent, TrellisVisualEvent, KW_FIELDS_TrellisVisualKeyEvent)
  TrellisVisualKeyEvent() = default;
  int _signal = 0;
  int _control = 0;
};

#define KW_TRELLIS_VISUAL_KEY_EVENT_KINDS(K)                                                   \
  K(TrellisVisualProjectInputPressedEvent) K(TrellisVisualProjectInputReleasedEvent)            \
  K(TrellisVisualFocusInputPressedEvent) K(TrellisVisualFocusInputReleasedEvent)

#define KW_TRELLIS_DECLARE_VISUAL_KEY_KIND(Name)        \
  class Name : public TrellisVisualKeyEvent {           \
    KW_CLASS(Name, TrellisVisualKeyEvent, KW_NO_FIELDS) \
    Name() = default;                                   \
  };
KW_TRELLIS_VISUAL_KEY_EVENT_KINDS(KW_TRELLIS_DECLARE_VISUAL_KEY_KIND)
#undef KW_TRELLIS_DECLARE_VISUAL_KEY_KIND

#define KW_FIELDS_TrellisAnimationEvent(F) \
  F(_animation, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisAnimation>(), Core::kwNotCounted())

class TrellisAnimationEvent : public TrellisVisualEvent {
  KW_CLASS(TrellisAnimationEvent, TrellisVisualEvent, KW_FIELDS_TrellisAnimationEvent)
  TrellisAnimationEvent() = default;
  TrellisAnimation* _animation = nullptr;  // not counted
};

#define KW_FIELDS_TrellisVisualAnimationEndEvent(F)                                                   \
  F(_placeable, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisual>(), Core::kwNotCounted())  \
  F(_signalObject, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisual>(), Core::kwNotCounted())

class TrellisVisualAnimationEndEvent : public TrellisAnimationEvent {
  KW_CLASS(TrellisVisualAnimationEndEvent, TrellisAnimationEvent, KW_FIELDS_TrellisVisualAnimationEndEvent)
  TrellisVisualAnimationEndEvent() = default;
  TrellisVisual* _placeable = nullptr;     // not counted
  TrellisVisual* _signalObject = nullptr;  // not counted
};

#define KW_FIELDS_TrellisEventTouch(F)                                                                 \
  F(_placeable, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisual>(), Core::kwNotCounted())   \
  F(_control, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getControllerMetaEnum})

class TrellisEventTouch : public TrellisVisualEvent {
  KW_CLASS(TrellisEventTouch, TrellisVisualEvent, KW_FIELDS_TrellisEventTouch)
  TrellisEventTouch() = default;
  TrellisVisual* _placeable = nullptr;  // not counted
  int _control = 0;
};

class TrellisEventTouchPressed : public TrellisEventTouch {
  KW_CLASS(TrellisEventTouchPressed, TrellisEventTouch, KW_NO_FIELDS)
  TrellisEventTouchPressed() = default;
};

class TrellisEventTouchReleased : public TrellisEventTouch {
  KW_CLASS(TrellisEventTouchReleased, TrellisEventTouch, KW_NO_FIELDS)
  TrellisEventTouchReleased() = default;
};

// ---- Input ----

#define KW_FIELDS_TrellisKeyRepeatInfo(F)                                       \
  F(_initialDelaySeconds, Core::kwFloatMetaField, Core::kwDefault(0.5f))        \
  F(_repeatIntervalSeconds, Core::kwFloatMetaField, Core::kwDefault(0.1f))

// Seconds before the first repeat of a held key, and between repeats.
class TrellisKeyRepeatInfo : public Core::kwObject {
  KW_CLASS(TrellisKeyRepeatInfo, Core::kwObject, KW_FIELDS_TrellisKeyRepeatInfo)
  TrellisKeyRepeatInfo() = default;
  float _initialDelaySeconds = 0.5f;
  float _repeatIntervalSeconds = 0.1f;
};

#define KW_FIELDS_TrellisInput(F)                                                                              \
  F(_activator, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisPlayerInputTypeMetaEnum},            \
    Core::kwDefault<int>(Trellis::kNone))                                                                      \
  F(_primary, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisPlayerInputTypeMetaEnum},              \
    Core::kwDefault<int>(Trellis::kP1))                                                                        \
  F(_enabled, Core::kwBoolMetaField, Core::kwDefault(true))                                                    \
  F(_playerEnabled, Core::kwBoolArrayMetaField, Core::kwNum(4), Core::kwDefault(true))                         \
  F(_defaultRepeatInfo, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisKeyRepeatInfo>(),                  \
    Core::kwConstruct(), Core::kwReconstruct())

// The player input the UI consults. Abstract: instantiating it makes the
// class that registered itself as its instantiate function (the
// framework's UIInput).
class TrellisInput : public Core::kwObject {
  KW_CLASS(TrellisInput, Core::kwObject, KW_FIELDS_TrellisInput)
  TrellisInput() = default;

  // ---- Virtual operations, in slot order ----
  // The button of the player satisfies the reason.
  virtual bool isButtonActive(int reason, int button, int player) = 0;
  // The same for held keys with repeats: the caller's hold duration is read
  // and written back; null repeat info stands for _defaultRepeatInfo.
  virtual bool isButtonActiveWithRepeat(int reason, int button, int player, float& holdDuration,
                                        TrellisKeyRepeatInfo* repeatInfo) = 0;
  // The player whose button satisfies the reason (kNone here).
  virtual int getActivator(int /*reason*/, int /*button*/) { return Trellis::kNone; }
  // True, with the main pointer's position, when the main touch was pressed.
  virtual bool getPointerOnPress(Math::kwVec2f& position) = 0;
  // Always fills the position; true while the main touch is down.
  virtual bool getPointer(Math::kwVec2f& position) = 0;
  virtual void getPointerState(Math::kwVec2f& position, bool& down, bool& pressed) = 0;

  // Players kP1 to kP4 are switched on or off; other values change nothing.
  void setPlayerEnabled(int player, bool enabled);
  // kPrimary replaced by _primary.
  int resolvePrimary(int player) const { return player == Trellis::kPrimary ? _primary : player; }

  int _activator = Trellis::kNone;
  int _primary = Trellis::kP1;
  bool _enabled = true;
  bool _playerEnabled[4] = {true, true, true, true};
  TrellisKeyRepeatInfo* _defaultRepeatInfo = nullptr;  // made with the input
};
