/*
 * Moves a value from a start to an end over a set time, with optional phases of acceleration and
 * braking, once, in a loop or back and forth. start() registers the slider with an updater,
 * derives velocity and accelerations and sets time zero; setElapsedTime() turns a time into a
 * value and a state and then notifies. seekToValue() is the inverse, from value to time, used when
 * the direction changes. Notifications go to native function pointers or to methods of a script
 * class, which run on a temporary script thread. The natives at the end expose the slider's
 * controls and fields to scripts.
 */
#include "script/bindings/slider_bindings.h"

#include <cmath>
#include <cstring>

#include "core/object/registration/class_registration.h"
#include "script/bindings/binding_support.h"
#include "script/vm/library.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"

namespace DotNet {

namespace {

void recomputeMotion(Core::kwObject* object) {
  // The function receives the base class, so the cast filters out objects that are not sliders.
  if (auto* slider = dynamic_cast<kwSlider*>(object)) slider->computeMotion();
}

// The direction turns: the same profile, run the other way.
void turnAround(kwSlider& slider) {
  // All three change sign together, because the position formulas combine them. Turning twice
  // restores the original motion.
  slider._easeInAcceleration = -slider._easeInAcceleration;
  slider._easeOutAcceleration = -slider._easeOutAcceleration;
  slider._peakVelocity = -slider._peakVelocity;
}

}  // namespace

// Attached to a field, this has the derived velocity and accelerations recomputed through the
// field's invalidation function.
void kwSliderInvalidates(Core::kwFloatMetaField* field) { field->setInvFunction(&recomputeMotion); }

// ---- Updater ----

void kwSliderUpdater::addSlider(const Core::kwHandle& slider) {
  if (_sliders != nullptr) _sliders->append(slider);
}

bool kwSliderUpdater::removeSlider(const Core::kwHandle& slider) {
  if (_sliders == nullptr) return false;
  const int count = _sliders->getCount();
  for (int i = 0; i < count; ++i) {
    // Stops at the first match, so a slider listed twice would stay listed once.
    if (!Core::kwSameElement((*_sliders)[i], slider)) continue;
    const int last = count - 1;
    // The last entry fills the gap, which avoids shifting the rest but does not keep the order:
    // removing B from A, B, C, D leaves A, D, C.
    if (i != last) (*_sliders)[i] = (*_sliders)[last];
    _sliders->setCount(last);
    return true;
  }
  return false;
}

int kwSliderUpdater::getSliderCount() const { return _sliders != nullptr ? _sliders->getCount() : 0; }

// ---- Motion ----

void kwSlider::computeMotion() {
  // The velocity profile is a trapezoid whose area is the distance, so each ease phase counts for
  // half its length. From 0 to 10 in 5 with eases of 1 and 1, v = 10 / (5 - 1) = 2.5, covering
  // 1.25 + 7.5 + 1.25 = 10.
  const float v = (_endingValue - _startingValue) / (_totalDuration - (_easeInDuration + _easeOutDuration) / 2.0f);
  _peakVelocity = v;
  // A phase of zero length gets zero acceleration instead of a division by zero. The ease-out
  // value has the opposite sign to v, as it brakes.
  _easeInAcceleration = _easeInDuration > 0.0f ? v / _easeInDuration : 0.0f;
  _easeOutAcceleration = _easeOutDuration > 0.0f ? -v / _easeOutDuration : 0.0f;
}

int32_t kwSlider::getEffectiveMode() const {
  if (_mode != kSliderModeLoop && _mode != kSliderModePingPong) return kSliderModePlayOnce;
  // Repeating means subtracting the duration until the time fits, which cannot work with zero or a
  // negative length. The negated comparison also catches NaN.
  if (!(_totalDuration > 0.0f)) return kSliderModePlayOnce;
  return _mode;
}

void kwSlider::start(kwSliderUpdater* updater) {
  Core::kwObject* current = _currentUpdater.getObject();
  // Holds the old updater through the handle change below, which may drop another reference to it;
  // the matching release is the last statement.
  Core::kwObjectAddRef(current);
  // Starting again on the same updater skips registration, so the slider is not added to its list
  // a second time.
  if (current != updater) {
    Core::kwHandle self;
    if (auto* previous = dynamic_cast<kwSliderUpdater*>(current)) {
      self.assignObject(this);
      previous->removeSlider(self);
    }
    _currentUpdater.assignObject(updater);
    if (updater != nullptr) {
      // The handle is made once and reused: it is already set if the slider was just removed from
      // a previous updater.
      if (self.isNull()) self.assignObject(this);
      updater->addSlider(self);
    }
  }
  // Ease phases that do not fit into the pass are dropped before the motion
  // is computed from them, so that the value reaches E at T.
  if (_easeInDuration + _easeOutDuration > _totalDuration) {
    // Both phases go, even if one alone would fit: eases of 3 and 3 in a pass of 5 give a constant
    // speed. The fields themselves are overwritten, so scripts read 0 afterwards.
    _easeInDuration = 0.0f;
    _easeOutDuration = 0.0f;
  }
  // Also undoes any earlier turn, since the signs are derived again from the starting and ending
  // values.
  computeMotion();
  if (_currentState != kSliderStateStandby) {
    _timeElapsed = 0.0f;
    _currentState = kSliderStateStandby;
  }
  // Places the value at the start of the pass and calls onUpdate before start() returns. A
  // play-once slider with zero duration is completed here as well.
  setElapsedTime(0.0f);
  Core::kwObjectRelease(current);
}

void kwSlider::setElapsedTime(float time) {
  const float total = _totalDuration;
  const int32_t mode = getEffectiveMode();
  float t = time;
  // The time is absolute within the run, not a step to add. Reaching the end assigns the ending
  // value directly, so no rounding from the formulas remains.
  if (mode == kSliderModePlayOnce) {
    if (t >= total) {
      _value = _endingValue;
      _currentState = kSliderStateDone;
      _timeElapsed = total;
      // State and time are final before the callbacks, and the update comes before the completion.
      // Returning at once keeps this call from overwriting what a callback may change, for example
      // by starting the slider again.
      onUpdate();
      onCompleted();
      return;
    }
  } else {
    // Pass by pass while few; a time many passes ahead (where subtracting T
    // may no longer change it) takes the rest in one step.
    constexpr int kMostSteppedPasses = 64;
    const bool turns = mode == kSliderModePingPong;
    // In ping-pong mode each pass turns the direction: with a duration of 2, a time of 5 steps to
    // 3 and then 1, and two turns leave the direction as it was.
    for (int i = 0; i < kMostSteppedPasses && t >= total; ++i) {
      if (turns) turnAround(*this);
      t -= total;
    }
    if (t >= total) {
      // Counts the passes still left after the stepped ones. Only their parity matters, since an
      // even number of turns cancels out; fmod then gives the rest of the time directly.
      const double passes = std::floor(static_cast<double>(t) / static_cast<double>(total));
      if (turns && std::fmod(passes, 2.0) == 1.0) turnAround(*this);
      t = std::fmod(t, total);
    }
  }
  _timeElapsed = t;
  // Read after the passes are counted, because they may have turned the slider; from and to depend
  // on the final direction.
  const bool reversed = isReversed();
  const float from = reversed ? _endingValue : _startingValue;
  const float to = reversed ? _startingValue : _endingValue;
  const float ti = _easeInDuration;
  const float easeOut = _easeOutDuration;
  if (t < ti) {
    _currentState = kSliderStateEaseIn;
    // Constant acceleration from rest. In the example of 0 to 10 in 5 with eases of 1, t = 0.5
    // gives 1.25 * 0.25 = 0.3125.
    _value = from + (_easeInAcceleration / 2.0f) * (t * t);
  } else if (t > total - easeOut) {
    _currentState = kSliderStateEaseOut;
    // Braking is computed backwards from the end, so the value meets it exactly when no time is
    // left. With acceleration -2.5 and 0.5 left, the value is 10 - 1.25 * 0.25 = 9.6875.
    const float left = total - t;
    _value = to + (_easeOutAcceleration / 2.0f) * (left * left);
  } else {
    _currentState = kSliderStateSustain;
    // The distance covered while easing in plus constant speed since then: at t = 3 it is 1.25 +
    // 2.5 * 2 = 6.25. Without an ease-in phase the first term is zero.
    _value = from + (_easeInAcceleration / 2.0f) * (ti * ti) + _peakVelocity * (t - ti);
  }
  // Called last, so the callback sees the value, time and state of this update together.
  onUpdate();
}

// Solves the formulas of setElapsedTime for the time. It sets value, state and time but calls no
// callback.
void kwSlider::seekToValue(float x) {
  const bool reversed = isReversed();
  const float from = reversed ? _endingValue : _startingValue;
  const float to = reversed ? _startingValue : _endingValue;
  // Multiplying both sides of a comparison by the sign lets the same tests serve rising and
  // falling motion.
  const float sign = to > from ? 1.0f : -1.0f;
  const float low = from < to ? from : to;
  const float high = from < to ? to : from;
  // Clamping keeps the target inside the pass, so the differences under the square roots below
  // have the same sign as their accelerations.
  float xc = x;
  if (xc < low) xc = low;
  if (xc > high) xc = high;
  _value = xc;
  const float total = _totalDuration;
  const float ti = _easeInDuration;
  const float tOut = _easeOutDuration;
  const float ai = _easeInAcceleration;
  const float ao = _easeOutAcceleration;
  const float p1 = from + (ai / 2.0f) * (ti * ti);    // where ease-in ends
  const float p2 = to + (ao / 2.0f) * (tOut * tOut);  // where ease-out begins
  if (sign * xc < sign * p1) {
    _currentState = kSliderStateEaseIn;
    // The inverse of from + a / 2 * t^2: value 0.3125 with acceleration 2.5 gives sqrt(0.25) =
    // 0.5.
    _timeElapsed = ai != 0.0f ? std::sqrt(2.0f * (xc - from) / ai) : 0.0f;
  } else if (sign * xc >= sign * p2) {
    _currentState = kSliderStateEaseOut;
    // Time is counted back from the end: value 9.6875 leaves 0.5, so 4.5 of 5. Without an ease-out
    // phase p2 is the end itself, and the answer is the full duration.
    _timeElapsed = ao != 0.0f ? total - std::sqrt(2.0f * (xc - to) / ao) : total;
  } else {
    _currentState = kSliderStateSustain;
    // Linear between the two phase borders: value 5 between 1.25 and 8.75 gives 1 + 3 * 3.75 / 7.5
    // = 2.5. The test avoids dividing by a zero distance.
    _timeElapsed = p2 != p1 ? ti + ((total - ti - tOut) * (xc - p1)) / (p2 - p1) : ti;
  }
}

void kwSlider::setReversed(bool reversed) {
  if (reversed == isReversed()) return;
  // Turning must come first, because seekToValue reads the new direction. The value stays and the
  // time changes: 1.25 on the way from 0 to 10 is time 1, and on the way back it is time 4.
  turnAround(*this);
  seekToValue(_value);
}

// ---- Callbacks ----

void kwCallbackSlider::onUpdate() {
  if (_onUpdate == nullptr) return;
  // The owner is looked up through its handle at each call; when the handle yields no object, the
  // function is not called.
  Core::kwObject* owner = _callbackOwner.getObject();
  if (owner != nullptr) _onUpdate(_value, owner);
}

void kwCallbackSlider::onCompleted() {
  if (_onCompletion == nullptr) return;
  Core::kwObject* owner = _callbackOwner.getObject();
  if (owner != nullptr) _onCompletion(owner);
}

namespace {

// Empty bodies for script classes that do not define the callbacks. Their addresses also serve as
// markers that callScriptCallback compares against.
int dotNetSliderOnUpdate(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int dotNetSliderOnCompleted(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

// Calls the script class's instance method name(this), unless the class
// keeps the empty native `own`: synchronously, on a temporary thread bound
// to the runtime of the method's library.
void callScriptCallback(kwDotNetSlider* slider, const char* name, DotNetNativeFunction own) {
  kwDotNetMetaObject* meta = asScriptMeta(slider->_meta);
  if (meta == nullptr) return;
  // The lookup goes by name without a signature, and the loop then follows the overload chain to
  // an instance method whose one parameter is the object itself.
  DotNetMethodDefinition* method = findMethod(meta, name, nullptr);
  while (method != nullptr && (method->isStatic() || method->getParameterCount() != 1)) method = method->_next;
  // Finding the empty native means the script class has no method of its own, so the thread setup
  // is skipped.
  if (method == nullptr || method->_method == own) return;
  // The script stack lives in this native frame and ends with it, which works because the call
  // below is synchronous.
  alignas(16) unsigned char buffer[kDotNetThreadBufferSize];
  DotNetThread temporary;
  temporary._stackBuffer = buffer;
  temporary._stackSize = kDotNetThreadBufferSize;
  temporary._owner = method->_owner;
  temporary._runtime = method->_owner != nullptr ? method->_owner->_runtime : nullptr;
  DotNetData parameters[1];
  parameters[0].setObject(slider, false);
  DotNetData result;
  // Set to void beforehand, so the release at the end has a defined value to work on even if the
  // method leaves the result alone.
  result.setVoid();
  callMethod(&temporary, method, parameters, &result);
  parameters[0].release();
  result.release();
}

}  // namespace

// Each override passes the empty native of the same name; a mismatched pair would defeat the
// comparison that skips undefined callbacks.
void kwDotNetSlider::onUpdate() { callScriptCallback(this, "onUpdate", &dotNetSliderOnUpdate); }
void kwDotNetSlider::onCompleted() { callScriptCallback(this, "onCompleted", &dotNetSliderOnCompleted); }

// ---- Natives of kwSlider ----

namespace {

// The slider in slot 0; null for no slider (or an object of another class).
kwSlider* sliderOf(DotNetMethodCall* call) { return dynamic_cast<kwSlider*>(objectArgument(call, 0)); }

int sliderStart(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // A second argument that is null or no updater becomes null, and start() then detaches the
  // slider from its current updater and still resets it.
  if (kwSlider* slider = sliderOf(call)) slider->start(dynamic_cast<kwSliderUpdater*>(objectArgument(call, 1)));
  return kDotNetExitReturnVoid;
}

int sliderStop(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Changes the state alone: value and time stay where they are, onCompleted is not called and the
  // updater keeps its entry.
  if (kwSlider* slider = sliderOf(call)) slider->_currentState = kSliderStateDone;
  return kDotNetExitReturnVoid;
}

int sliderGetIsPaused(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwSlider* slider = sliderOf(call);
  return returnBool(result, slider != nullptr && slider->_isPaused);
}

int sliderSetIsPaused(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (kwSlider* slider = sliderOf(call)) slider->_isPaused = (intArgument(call, 1) != 0);
  return kDotNetExitReturnVoid;
}

int sliderGetIsDone(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwSlider* slider = sliderOf(call);
  return returnBool(result, slider != nullptr && slider->_currentState == kSliderStateDone);
}

int sliderGetIsActive(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwSlider* slider = sliderOf(call);
  return returnBool(result, slider != nullptr && slider->isActive());
}

int sliderGetIsReversed(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwSlider* slider = sliderOf(call);
  return returnBool(result, slider != nullptr && slider->isReversed());
}

int sliderSetIsReversed(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Goes through setReversed rather than a field, so the time is recomputed to keep the current
  // value.
  if (kwSlider* slider = sliderOf(call)) slider->setReversed((intArgument(call, 1) != 0));
  return kDotNetExitReturnVoid;
}

// The getter and setter of one float field.
template <float kwSlider::*Field>
int getFloatField(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwSlider* slider = sliderOf(call);
  // A missing slider reads as 0, like the other getters here, which answer false or 0.
  return returnFloat(result, slider != nullptr ? slider->*Field : 0.0f);
}
template <float kwSlider::*Field>
int setFloatField(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Writes the field and nothing else: the velocity and accelerations keep their values until
  // computeMotion runs, as it does in start().
  if (kwSlider* slider = sliderOf(call)) slider->*Field = floatArgument(call, 1);
  return kDotNetExitReturnVoid;
}

int sliderGetMode(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwSlider* slider = sliderOf(call);
  // Gives the stored mode, which can differ from the one in effect when the duration is not
  // positive.
  return returnInt(result, slider != nullptr ? slider->_mode : 0);
}

int sliderSetMode(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Stored without a range check; getEffectiveMode treats an unknown number as play once.
  if (kwSlider* slider = sliderOf(call)) slider->_mode = intArgument(call, 1);
  return kDotNetExitReturnVoid;
}

// The type lists leave out the object itself, which takes slot 0, so the first listed parameter is
// in slot 1. The current value has a getter but no setter.
constexpr NativeEntry kSliderEntries[] = {
    {"start_Internal", &sliderStart, "start", "kwSliderUpdater"},
    {"stop_Internal", &sliderStop, "stop", ""},
    {"get_IsPaused_Internal", &sliderGetIsPaused, "get_IsPaused", ""},
    {"set_IsPaused_Internal", &sliderSetIsPaused, "set_IsPaused", "bool"},
    {"get_IsDone_Internal", &sliderGetIsDone, "get_IsDone", ""},
    {"get_IsActive_Internal", &sliderGetIsActive, "get_IsActive", ""},
    {"get_IsReversed_Internal", &sliderGetIsReversed, "get_IsReversed", ""},
    {"set_IsReversed_Internal", &sliderSetIsReversed, "set_IsReversed", "bool"},
    {"get_StartingValue_Internal", &getFloatField<&kwSlider::_startingValue>, "get_StartingValue", ""},
    {"set_StartingValue_Internal", &setFloatField<&kwSlider::_startingValue>, "set_StartingValue", "float"},
    {"get_EndingValue_Internal", &getFloatField<&kwSlider::_endingValue>, "get_EndingValue", ""},
    {"set_EndingValue_Internal", &setFloatField<&kwSlider::_endingValue>, "set_EndingValue", "float"},
    {"get_TotalDuration_Internal", &getFloatField<&kwSlider::_totalDuration>, "get_TotalDuration", ""},
    {"set_TotalDuration_Internal", &setFloatField<&kwSlider::_totalDuration>, "set_TotalDuration", "float"},
    {"get_EaseInDuration_Internal", &getFloatField<&kwSlider::_easeInDuration>, "get_EaseInDuration", ""},
    {"set_EaseInDuration_Internal", &setFloatField<&kwSlider::_easeInDuration>, "set_EaseInDuration", "float"},
    {"get_EaseOutDuration_Internal", &getFloatField<&kwSlider::_easeOutDuration>, "get_EaseOutDuration", ""},
    {"set_EaseOutDuration_Internal", &setFloatField<&kwSlider::_easeOutDuration>, "set_EaseOutDuration", "float"},
    {"get_Mode_Internal", &sliderGetMode, "get_Mode", ""},
    {"set_Mode_Internal", &sliderSetMode, "set_Mode", "int"},
    {"get_Value_Internal", &getFloatField<&kwSlider::_value>, "get_Value", ""},
};

// These rows bind the same two functions that kwDotNetSlider passes as markers; binding others
// here would make the empty defaults look like script methods.
constexpr NativeEntry kDotNetSliderEntries[] = {
    {"onUpdate_Internal", &dotNetSliderOnUpdate, "onUpdate", ""},
    {"onCompleted_Internal", &dotNetSliderOnCompleted, "onCompleted", ""},
};

}  // namespace

KW_BINDING_NATIVE_TABLE(kkwSliderNatives, "kwSlider", kSliderEntries);
KW_BINDING_NATIVE_TABLE(kkwDotNetSliderNatives, "kwDotNetSlider", kDotNetSliderEntries);

// The registrations follow the tables they name. kwCallbackSlider has fields but no natives of its
// own here.
KW_REGISTER_CLASS(kwSliderHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSliderUpdater, KW_FIELDS_kwSliderUpdater)
KW_REGISTER_CLASS(kwSlider, KW_FIELDS_kwSlider, KW_BINDING_META, KW_BINDING_NATIVES(kkwSliderNatives))
KW_REGISTER_CLASS(kwDotNetSlider, KW_NO_FIELDS, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(kkwDotNetSliderNatives))
KW_REGISTER_CLASS(kwCallbackSlider, KW_FIELDS_kwCallbackSlider, KW_BINDING_META)

}  // namespace DotNet
