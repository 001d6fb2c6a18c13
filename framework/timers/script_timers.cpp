/*
 * Runs the scripts' timers and compares their dates. One timer subtracts each step from a
 * remaining time on a circular range; the other stores an end time and compares it with the local
 * clock whenever it is asked. The base class derives elapsed and normalized values from the
 * duration and the remaining seconds its subclasses supply. Duration objects are reduced to float
 * seconds on the way in, and results are wrapped in pooled ones on the way out.
 */
#include "framework/timers/script_timers.h"

#include <cmath>
#include <cstdlib>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "framework/memory/memory_system.h"
#include "framework/timers/timer_natives.h"
#include "framework/timers/wall_clock.h"
#include "script/vm/script_meta_object.h"
#include "script/values/dotnet_pools.h"

namespace {

// A null duration counts as 0 seconds, so setTimer(null) sets a timer of zero length.
float durationSeconds(const Duration* duration) { return duration != nullptr ? duration->_storage : 0.0f; }

Duration* newDuration(float seconds) {
  DotNetPools* pools = DotNetPools::getInstance();
  return pools != nullptr ? pools->allocateDuration(seconds) : nullptr;
}

// Whole seconds of a float, toward zero; negative counts as 0.
int wholeSeconds(float seconds) {
  // Written as a negated test so that NaN also gives 0.
  if (!(seconds > 0.0f)) return 0;
  // Converting a float beyond the int range is undefined, so large values stop at the greatest
  // int.
  if (seconds >= 2147483647.0f) return 2147483647;
  return static_cast<int>(seconds);
}

}  // namespace

// ---- TimerBase ----

void TimerBase::setTimer(const Duration* duration) { setTimer(durationSeconds(duration)); }

Duration* TimerBase::getTimeRemaining() { return newDuration(getTimeRemainingSeconds()); }

float TimerBase::getTimeElapsedSeconds() {
  return Core::kwTimeArithmetic::subtractSeconds(_duration, getTimeRemainingSeconds(), true);
}

Duration* TimerBase::getTimeElapsed() { return newDuration(getTimeElapsedSeconds()); }

// Duration 10 with 4 seconds remaining gives 1 - 4 / 10 = 0.6. The result is not clamped. With a
// zero duration this and getNormalizedRemaining() both give 0, so the two do not add up to 1
// there.
float TimerBase::getNormalizedElapsed() {
  if (_duration == 0.0f) return 0.0f;
  return 1.0f - getTimeRemainingSeconds() / _duration;
}

float TimerBase::getNormalizedRemaining() {
  if (_duration == 0.0f) return 0.0f;
  return getTimeRemainingSeconds() / _duration;
}

// ---- Timer ----

void Timer::setTimer(float seconds) {
  _duration = seconds;
  _timeRemaining = seconds;
}

bool Timer::update(const Duration* step) { return updateBy(durationSeconds(step)); }

// Remaining times live on a circle, where a result in the upper half counts as already past.
// Taking a period of 100 and a half of 50 as an example: 5 less a step of 8 is 3 past the end and
// gives 0; 70 less 10 leaves 60, not under the half, and also gives 0; 5 less 60 overshoots by 55,
// more than the half, and wraps to 45.
bool Timer::updateBy(float d) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  float r = _timeRemaining;
  if (r > d) {
    const float left = r - d;
    r = left < half ? (left < Core::kwTimerEqualEpsilon ? 0.0f : left) : 0.0f;
  } else {
    r = d - r <= half ? 0.0f : r - d + period;
  }
  _timeRemaining = r;
  return isDone();
}

// Uses the same epsilon as the snap to 0 in updateBy(), so both agree on when the timer ends.
bool Timer::isDone() { return std::fabs(_timeRemaining) < Core::kwTimerEqualEpsilon; }

// ---- AbsoluteTimer ----

void AbsoluteTimer::setTimer(float seconds) {
  // The end time drops the fraction that `_duration` keeps: 2.9 ends 2 seconds from now, while
  // reset() starts again from 2.9.
  _endTime = Core::kwTimeOfDay::addSeconds(WallClock::localNow(), wholeSeconds(seconds));
  _duration = seconds;
}

// `_duration` stays as it was, so reset() can still restart the timer.
void AbsoluteTimer::zero() { _endTime = WallClock::localNow(); }

bool AbsoluteTimer::advance(const Duration* step) { return advanceBy(durationSeconds(step)); }

// Steps below one second move nothing and are not added up: two calls with 0.6 leave the end time
// unchanged. An end time that is no valid date, such as the initial all-zero one, is left alone.
bool AbsoluteTimer::advanceBy(float seconds) {
  if (isValidCalendarTime(_endTime)) {
    _endTime = Core::kwTimeOfDay::subtractSeconds(_endTime, wholeSeconds(seconds));
  }
  return isDone();
}

bool AbsoluteTimer::isDone() { return Core::kwTimeOfDay::compare(WallClock::localNow(), _endTime) >= 0; }

float AbsoluteTimer::getTimeRemainingSeconds() {
  // The clock is read once, so the test and the subtraction use the same moment; the early return
  // keeps the difference from falling below zero.
  const Core::kwTimeOfDay now = WallClock::localNow();
  if (Core::kwTimeOfDay::compare(now, _endTime) >= 0) return 0.0f;
  return static_cast<float>(_endTime.toSeconds() - now.toSeconds());
}

bool AbsoluteTimer::isValidCalendarTime(const Core::kwTimeOfDay& t) {
  if (t.year < 2000 || t.year > 2120 || t.month < 1 || t.month > 12) return false;
  // Relies on the month check above, so the day count is asked only for months 1 to 12.
  if (t.day < 1 || t.day > Core::kwTimeOfDay::getDaysInMonth(t.month, t.year)) return false;
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// ---- DateTime ----

bool DateTime::isSameDate(const DateTime* other) const {
  return other != nullptr && _timeOfDay.year == other->_timeOfDay.year && _timeOfDay.month == other->_timeOfDay.month &&
         _timeOfDay.day == other->_timeOfDay.day;
}

uint32_t DateTime::getDeltaSeconds(const DateTime* other) const {
  if (other == nullptr) return 0;
  const uint32_t a = toCompactTime();
  const uint32_t b = other->toCompactTime();
  // The values are unsigned, so the smaller is taken from the larger: 100 and 160 give 60 in
  // either order.
  return a > b ? a - b : b - a;
}

DateTime* DateTime::now() {
  Core::kwMetaObject* meta = getClassMetaSafe();
  auto* date = meta != nullptr ? static_cast<DateTime*>(meta->createInstance(Core::kwGetMemoryPool(kPoolIdPyrewellDotNet)))
                               : nullptr;
  if (date != nullptr) date->_timeOfDay = WallClock::localNow();
  return date;
}

bool DateTime::equal(const DateTime* a, const DateTime* b) {
  // Also makes two nulls equal.
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  return Core::kwTimeOfDay::compare(a->_timeOfDay, b->_timeOfDay) == 0;
}

// A null is neither greater nor less than a date, nor equal to one, so all three comparisons can
// be false.
bool DateTime::greater(const DateTime* a, const DateTime* b) {
  return a != nullptr && b != nullptr && Core::kwTimeOfDay::compare(a->_timeOfDay, b->_timeOfDay) > 0;
}

bool DateTime::less(const DateTime* a, const DateTime* b) {
  return a != nullptr && b != nullptr && Core::kwTimeOfDay::compare(a->_timeOfDay, b->_timeOfDay) < 0;
}

// TimerBase has pure virtual methods and cannot be instantiated, hence the abstract mark.
KW_REGISTER_CLASS(TimerBase, KW_FIELDS_TimerBase, ::Core::kwAbstract{}, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&::DotNet::attachNativesStep<&kTimerBaseNatives>})
KW_REGISTER_CLASS(Timer, KW_FIELDS_Timer, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&::DotNet::attachNativesStep<&kTimerNatives>})
KW_REGISTER_CLASS(AbsoluteTimer, KW_FIELDS_AbsoluteTimer, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&::DotNet::attachNativesStep<&kAbsoluteTimerNatives>})
KW_REGISTER_CLASS(DateTime, KW_FIELDS_DateTime, ::Core::kwMetaMeta<::DotNet::kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&::DotNet::attachNativesStep<&kDateTimeNatives>})
