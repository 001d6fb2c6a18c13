#pragma once

#include <cstdint>

#include "core/object/fields/time_of_day_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/platform/time_of_day.h"
#include "script/system/system_object.h"

class Duration;

// The scripts' timers and dates, implemented natively.
//
// `Timer` counts a duration down by the frame steps it is given, on the
// circle of the engine's timer readings (period P = 16384 x the timer
// resolution); `AbsoluteTimer` ends at a wall-clock time and ignores the
// steps. Both share `TimerBase`, which is never instantiated. `DateTime` is a
// local calendar time whose compact form counts seconds from 2000-01-01
// 00:00:00; its values are never normalised.
//
// New `Duration` results come from the script value pools; `DateTime::now`
// objects from the pool "PyrewellDotNet". Main thread only.

#define KW_FIELDS_TimerBase(F) F(_duration, ::Core::kwFloatMetaField)

class TimerBase : public DotNet::Object {
  KW_CLASS(TimerBase, DotNet::Object, KW_FIELDS_TimerBase)
 public:
  virtual void setTimer(float seconds) = 0;
  virtual void setTimer(const Duration* duration);
  virtual void zero() = 0;
  virtual bool advance(const Duration* step) = 0;
  virtual bool update(const Duration* step) = 0;
  virtual bool isDone() = 0;
  // A new Duration (one reference for the caller; null when the pool gives
  // none).
  Duration* getTimeRemaining();
  virtual float getTimeRemainingSeconds() = 0;

  void reset() { setTimer(_duration); }
  // The signed circular difference of the duration and the time remaining.
  float getTimeElapsedSeconds();
  Duration* getTimeElapsed();
  // Divide by the duration: a zero duration gives 0.
  float getNormalizedElapsed();
  float getNormalizedRemaining();

  float _duration = 0.0f;
};

#define KW_FIELDS_Timer(F) F(_timeRemaining, ::Core::kwFloatMetaField)

class Timer : public TimerBase {
  KW_CLASS(Timer, TimerBase, KW_FIELDS_Timer)
 public:
  using TimerBase::setTimer;

  void setTimer(float seconds) override;
  void zero() override { _timeRemaining = 0.0f; }
  bool advance(const Duration* step) override { return update(step); }
  bool update(const Duration* step) override;
  bool updateBy(float step);
  bool isDone() override;
  float getTimeRemainingSeconds() override { return _timeRemaining; }

  float _timeRemaining = 0.0f;
};

#define KW_FIELDS_AbsoluteTimer(F) F(_endTime, ::Core::kwTimeOfDayMetaField)

class AbsoluteTimer : public TimerBase {
  KW_CLASS(AbsoluteTimer, TimerBase, KW_FIELDS_AbsoluteTimer)
 public:
  using TimerBase::setTimer;

  // Ends s whole seconds from now (truncated toward zero; negative as 0).
  void setTimer(float seconds) override;
  void zero() override;
  // Moves a valid end time the step's whole seconds earlier.
  bool advance(const Duration* step) override;
  bool advanceBy(float seconds);
  bool update(const Duration*) override { return isDone(); }
  bool isDone() override;
  float getTimeRemainingSeconds() override;

  // Year 2000 to 2120, month 1 to 12, day within the month, hour, minute
  // and second in range.
  static bool isValidCalendarTime(const Core::kwTimeOfDay& time);

  Core::kwTimeOfDay _endTime{0, 0, 0, 0, 0, 0};  // all zero: done
};

#define KW_FIELDS_DateTime(F) F(_timeOfDay, ::Core::kwTimeOfDayMetaField)

class DateTime : public DotNet::Object {
  KW_CLASS(DateTime, DotNet::Object, KW_FIELDS_DateTime)
 public:
  void set(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    _timeOfDay = Core::kwTimeOfDay(year, month, day, hour, minute, second);
  }
  void setCompact(uint32_t seconds) { _timeOfDay.fromSeconds(seconds); }
  void copyFrom(const DateTime* other) {
    if (other != nullptr) _timeOfDay = other->_timeOfDay;
  }
  uint32_t toCompactTime() const { return _timeOfDay.toSeconds(); }
  bool isSameDate(const DateTime* other) const;
  uint32_t getDeltaSeconds(const DateTime* other) const;
  // A new date-time of the local time now (one reference for the caller).
  static DateTime* now();

  static bool equal(const DateTime* a, const DateTime* b);
  static bool greater(const DateTime* a, const DateTime* b);
  static bool less(const DateTime* a, const DateTime* b);

  Core::kwTimeOfDay _timeOfDay;
};
