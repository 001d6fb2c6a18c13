#pragma once

#include <cstdint>

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "script/system/native_tables.h"
#include "script/system/system_object.h"

namespace Core {
class kwMetaEnum;
}  // namespace Core

// Sliders: one float moved from a starting value S to an ending value E over
// a total duration T, with an ease-in phase of constant acceleration (Ti
// seconds), a sustain phase of constant speed and an ease-out phase of
// constant deceleration (To seconds): a trapezoidal speed profile. At T a
// slider stops (play-once), starts again (loop) or turns back (ping-pong).
//
// The motion, from S, E, T, Ti and To:
//   v  = (E - S) / (T - (Ti + To) / 2)     signed sustain speed
//   ai = v / Ti   (0 without ease-in)      signed acceleration of ease-in
//   ao = -v / To  (0 without ease-out)     signed acceleration of ease-out
// and at time t of a pass, from "from" to "to" (S to E, or E to S when
// v * (E - S) < 0, the slider then being reversed):
//   t < Ti       ease-in:  from + ai/2 * t^2
//   t > T - To   ease-out: to + ao/2 * (T - t)^2
//   otherwise    sustain:  from + ai/2 * Ti^2 + v * (t - Ti)
//
// Nothing here advances a started slider: start sets time 0, and callers
// set the time of a pass with setElapsedTime. Every recomputation of the
// value calls the virtual onUpdate; a play-once slider that arrives calls
// onCompleted. kwDotNetSlider turns both into calls of script methods,
// kwCallbackSlider into calls of native functions.
//
// Three choices keep every field value safe, whatever scripts or object
// files set: a mode outside the three is taken as play-once, and so is a
// loop or ping-pong slider whose total duration is not positive (its pass
// could never end); start clears ease phases that do not fit into T before
// it computes the motion, so the value reaches E at T; seeking divides by
// nothing that can be zero (a phase without length or acceleration gives
// its boundary time).

namespace DotNet {

class kwSlider;

// The enum values of `_mode` and `_currentState`.
enum kwSliderMode : int32_t {
  kSliderModePlayOnce = 0,
  kSliderModeLoop = 1,
  kSliderModePingPong = 2,
};
enum kwSliderState : int32_t {
  kSliderStateStandby = 0,
  kSliderStateEaseIn = 1,
  kSliderStateSustain = 2,
  kSliderStateEaseOut = 3,
  kSliderStateDone = 4,
};

// The registered enums "kwSliderMode" and "kwSliderState", created on first
// use (binding_registration.h).
Core::kwMetaEnum* getSliderModeEnum();
Core::kwMetaEnum* getSliderStateEnum();

// Counted handles to sliders.
class kwSliderHandleList : public Core::kwSmartHandleList {
  KW_CLASS(kwSliderHandleList, Core::kwSmartHandleList, KW_NO_FIELDS)
  explicit kwSliderHandleList(Core::kwMemoryPool* pool = nullptr) : Core::kwSmartHandleList(pool) {}
};

#define KW_FIELDS_kwSliderUpdater(F)                                                                             \
  F(_sliders, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwSliderHandleList>(),                   \
    ::Core::kwConstruct(), ::Core::kwReconstruct(), ::Core::kwNotPersistent())

// Lists the sliders started with it (by handle); it does not advance them.
class kwSliderUpdater : public Core::kwObject {
  KW_CLASS(kwSliderUpdater, Core::kwObject, KW_FIELDS_kwSliderUpdater)
  kwSliderUpdater() = default;
  // Appends a counted copy of the handle.
  void addSlider(const Core::kwHandle& slider);
  // Removes the first entry naming the slider's record, moving the last
  // entry into its place; false when there is none.
  bool removeSlider(const Core::kwHandle& slider);
  // Entries in the list (0 without one).
  int getSliderCount() const;

  kwSliderHandleList* _sliders = nullptr;  // counted; created with the updater
};

#define KW_FIELDS_kwSlider(F)                                                                                      \
  F(_startingValue, ::Core::kwFloatMetaField, ::Core::kwFieldStep<::Core::kwFloatMetaField>{&kwSliderInvalidates})  \
  F(_endingValue, ::Core::kwFloatMetaField, ::Core::kwFieldStep<::Core::kwFloatMetaField>{&kwSliderInvalidates})    \
  F(_totalDuration, ::Core::kwFloatMetaField, ::Core::kwFieldStep<::Core::kwFloatMetaField>{&kwSliderInvalidates})  \
  F(_easeInDuration, ::Core::kwFloatMetaField, ::Core::kwFieldStep<::Core::kwFloatMetaField>{&kwSliderInvalidates}) \
  F(_easeOutDuration, ::Core::kwFloatMetaField, ::Core::kwFieldStep<::Core::kwFloatMetaField>{&kwSliderInvalidates}) \
  F(_mode, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&::DotNet::getSliderModeEnum})                                 \
  F(_currentState, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&::DotNet::getSliderStateEnum}, ::Core::kwNotPersistent()) \
  F(_isPaused, ::Core::kwBoolMetaField, ::Core::kwNotPersistent())                                                  \
  F(_currentUpdater, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::DotNet::kwSliderUpdater>(),                    \
    ::Core::kwNotPersistent())                                                                                      \
  F(_updateField, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaField>(), ::Core::kwNotCounted(),  \
    ::Core::kwNotPersistent())                                                                                      \
  F(_completionFunction, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaField>(),                   \
    ::Core::kwNotCounted(), ::Core::kwNotPersistent())                                                              \
  F(_easeInAcceleration, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                       \
  F(_easeOutAcceleration, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                      \
  F(_peakVelocity, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                             \
  F(_value, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                                    \
  F(_timeElapsed, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())

// The invalidation step of the five motion fields: a change from the
// live-edit link or a data binding recomputes the motion at once.
void kwSliderInvalidates(Core::kwFloatMetaField* field);

class kwSlider : public Object {
  KW_CLASS(kwSlider, Object, KW_FIELDS_kwSlider)

  // Called after every recomputation of the value, and when a play-once
  // slider arrives (after the last onUpdate). Both do nothing here.
  virtual void onUpdate() {}
  virtual void onCompleted() {}

  // v, ai and ao from S, E, T, Ti and To.
  void computeMotion();
  // Lists the slider in updater's sliders (null: in none) and starts a pass
  // at time 0.
  void start(kwSliderUpdater* updater);
  // Sets the time within the pass, wrapping, turning or completing at T,
  // and recomputes state and value.
  void setElapsedTime(float time);
  // Sets the value (clamped between the ends) and the time and state that
  // give it; no callback.
  void seekToValue(float value);
  // Whether the slider runs from E to S.
  bool isReversed() const { return _peakVelocity * (_endingValue - _startingValue) < 0.0f; }
  // Turns the motion around when reversed differs from the current
  // direction, continuing from the current value.
  void setReversed(bool reversed);
  bool isActive() const {
    return _currentState != kSliderStateStandby && _currentState != kSliderStateDone && !_isPaused;
  }
  // The mode the pass follows: play-once for a mode outside the three, and
  // for loop and ping-pong without a positive total duration.
  int32_t getEffectiveMode() const;

  float _startingValue = 0.0f;         // S
  float _endingValue = 0.0f;           // E
  float _totalDuration = 0.0f;         // T, seconds
  float _easeInDuration = 0.0f;        // Ti, seconds
  float _easeOutDuration = 0.0f;       // To, seconds
  int32_t _mode = kSliderModePlayOnce;  // kwSliderMode; any value a script stores
  int32_t _currentState = kSliderStateStandby;  // kwSliderState
  bool _isPaused = false;              // only makes the slider inactive
  Core::kwHandle _currentUpdater;      // the updater whose list holds the slider
  Core::kwMetaField* _updateField = nullptr;         // not counted; no use here
  Core::kwMetaField* _completionFunction = nullptr;  // not counted; no use here
  float _easeInAcceleration = 0.0f;    // ai
  float _easeOutAcceleration = 0.0f;   // ao
  float _peakVelocity = 0.0f;          // v
  float _value = 0.0f;                 // the current value
  float _timeElapsed = 0.0f;           // t, seconds into the pass
};

// Native callbacks: (value, owner) after each update, (owner) at completion.
using kwSliderUpdateFunction = void (*)(float value, Core::kwObject* owner);
using kwSliderCompletionFunction = void (*)(Core::kwObject* owner);

#define KW_FIELDS_kwCallbackSlider(F)                                                                 \
  F(_callbackOwner, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Core::kwObject>(), ::Core::kwNotPersistent()) \
  F(_onUpdate, ::Core::kwRawRefMetaField, ::Core::kwNotPersistent())                                  \
  F(_onCompletion, ::Core::kwRawRefMetaField, ::Core::kwNotPersistent())

// Reports to native functions; nothing is called without a function or
// while the owner handle names no object.
class kwCallbackSlider : public kwSlider {
  KW_CLASS(kwCallbackSlider, kwSlider, KW_FIELDS_kwCallbackSlider)
  void onUpdate() override;
  void onCompleted() override;

  Core::kwHandle _callbackOwner;
  kwSliderUpdateFunction _onUpdate = nullptr;
  kwSliderCompletionFunction _onCompletion = nullptr;
};

// The base of script sliders: onUpdate and onCompleted call the script
// class's methods of those names, unless the class keeps the empty natives
// of this class. Its instances carry their script class in `_meta`.
class kwDotNetSlider : public kwSlider {
  KW_CLASS_MEMBERS(kwDotNetSlider, kwSlider, kwSlider, KW_NO_FIELDS)
  Core::kwMetaObject* getMeta() const override { return _meta; }
  void onUpdate() override;
  void onCompleted() override;
};

// The native name tables, in registration order.
extern const NativeTable kkwSliderNatives;
extern const NativeTable kkwDotNetSliderNatives;

}  // namespace DotNet
