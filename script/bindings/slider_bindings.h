#pragma once

#include "core/object/handles/handle.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// Sliders: one float value moved from a starting to an ending value over a
// total duration, with ease-in, sustain and ease-out phases. A started
// slider is listed, by handle, in a kwSliderUpdater. Scripts use kwSlider
// through its natives and derive from kwDotNetSlider to receive onUpdate
// and onCompleted; kwCallbackSlider reports to native functions.

namespace DotNet {

class kwSlider;

class kwSliderHandleList : public Core::kwSmartHandleList {
  KW_CLASS(kwSliderHandleList, Core::kwSmartHandleList, KW_NO_FIELDS)
  explicit kwSliderHandleList(Core::kwMemoryPool* pool = nullptr) : Core::kwSmartHandleList(pool) {}
};

#define KW_FIELDS_kwSliderUpdater(F)                                                                     \
  F(_sliders, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwSliderHandleList>(),         \
    ::Core::kwConstruct(), ::Core::kwReconstruct(), ::Core::kwNotPersistent())

class kwSliderUpdater : public Core::kwObject {
  KW_CLASS(kwSliderUpdater, Core::kwObject, KW_FIELDS_kwSliderUpdater)
  explicit kwSliderUpdater(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  kwSliderHandleList* _sliders = nullptr;  // counted; made with the updater
};

Core::kwMetaEnum* getSliderModeEnum();
Core::kwMetaEnum* getSliderStateEnum();

#define KW_FIELDS_kwSlider(F)                                                                                   \
  F(_startingValue, ::Core::kwFloatMetaField)                                                                   \
  F(_endingValue, ::Core::kwFloatMetaField)                                                                     \
  F(_totalDuration, ::Core::kwFloatMetaField)                                                                   \
  F(_easeInDuration, ::Core::kwFloatMetaField)                                                                  \
  F(_easeOutDuration, ::Core::kwFloatMetaField)                                                                 \
  F(_mode, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&::DotNet::getSliderModeEnum})                             \
  F(_currentState, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&::DotNet::getSliderStateEnum},                    \
    ::Core::kwNotPersistent())                                                                                  \
  F(_isPaused, ::Core::kwBoolMetaField, ::Core::kwNotPersistent())                                              \
  F(_currentUpdater, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::DotNet::kwSliderUpdater>(),                \
    ::Core::kwNotPersistent())                                                                                  \
  F(_updateField, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaField>(), ::Core::kwNotCounted(), \
    ::Core::kwNotPersistent())                                                                                  \
  F(_completionFunction, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaField>(),               \
    ::Core::kwNotCounted(), ::Core::kwNotPersistent())                                                          \
  F(_easeInAcceleration, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                   \
  F(_easeOutAcceleration, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                  \
  F(_peakVelocity, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                         \
  F(_value, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())                                                \
  F(_timeElapsed, ::Core::kwFloatMetaField, ::Core::kwNotPersistent())

class kwSlider : public Object {
  KW_CLASS(kwSlider, Object, KW_FIELDS_kwSlider)
  kwSlider() = default;

  // Called after every recomputation of the value, and when a play-once
  // slider arrives; both do nothing here.
  virtual void onUpdate() {}
  virtual void onCompleted() {}

  float _startingValue = 0.0f;
  float _endingValue = 0.0f;
  float _totalDuration = 0.0f;
  float _easeInDuration = 0.0f;
  float _easeOutDuration = 0.0f;
  int _mode = 0;
  int _currentState = 0;
  bool _isPaused = false;
  Core::kwHandle _currentUpdater;
  Core::kwMetaField* _updateField = nullptr;         // not counted
  Core::kwMetaField* _completionFunction = nullptr;  // not counted
  float _easeInAcceleration = 0.0f;
  float _easeOutAcceleration = 0.0f;
  float _peakVelocity = 0.0f;
  float _value = 0.0f;
  float _timeElapsed = 0.0f;
};

// Script classes derive from it; its meta is the instance's `_meta`.
class kwDotNetSlider : public kwSlider {
  KW_CLASS_MEMBERS(kwDotNetSlider, kwSlider, kwSlider, KW_NO_FIELDS)
  kwDotNetSlider() = default;
  Core::kwMetaObject* getMeta() const override { return _meta; }
};

using kwSliderUpdateFunction = void (*)(float value, Core::kwObject* owner);
using kwSliderCompletionFunction = void (*)(Core::kwObject* owner);

#define KW_FIELDS_kwCallbackSlider(F)                                                                    \
  F(_callbackOwner, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Core::kwObject>(), ::Core::kwNotPersistent()) \
  F(_onUpdate, ::Core::kwRawRefMetaField, ::Core::kwNotPersistent())                                      \
  F(_onCompletion, ::Core::kwRawRefMetaField, ::Core::kwNotPersistent())

class kwCallbackSlider : public kwSlider {
  KW_CLASS(kwCallbackSlider, kwSlider, KW_FIELDS_kwCallbackSlider)
  kwCallbackSlider() = default;

  Core::kwHandle _callbackOwner;
  kwSliderUpdateFunction _onUpdate = nullptr;
  kwSliderCompletionFunction _onCompletion = nullptr;
};

extern const NativeTable kkwSliderNatives;
extern const NativeTable kkwDotNetSliderNatives;

}  // namespace DotNet
