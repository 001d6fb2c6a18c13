#pragma once

#include <cstdint>

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// A stopwatch over the system ticks, read in float seconds of 2^-18 s steps.
// One owner each; not locked.
//
// The system ticks are the engine's time, virtual in the program; a timer
// that measures how long work takes (benchmarks, profiling) is set to
// measure work and reads the work clock (system_time.h) instead, exactly to
// the step (its start is kept as the clock's own reading).

namespace Core {

#define KW_FIELDS_kwTimer(F)       \
  F(_active, kwBoolMetaField)      \
  F(_startTime, kwFloatMetaField)  \
  F(_elapsedSeconds, kwFloatMetaField)

class kwTimer : public kwObject {
  KW_CLASS(kwTimer, kwObject, KW_FIELDS_kwTimer)
  kwTimer() = default;
 public:
  // The current reading: ((ticks >> shift) x 2^18) / rate, truncated to 32
  // bits, times 2^-18; runs from 0 to just under 16384 s and starts again.
  static float getCurrentTime();

  void start();
  // Stores the elapsed time when running and stops; always 0.
  int stop();
  // Seconds since start; when running, also stores them (stays running).
  float getElapsedTime();
  // Elapsed 0 and a new start reading; running or not stays as it was.
  void reset();

  bool isActive() const { return _active; }
  // What the elapsed time counts: real time (true) or the engine's ticks.
  void setMeasuresWork(bool measuresWork) { _measuresWork = measuresWork; }

  // Registered fields, in order.
  bool _active = false;
  float _startTime = 0.0f;       // reading at start or reset
  float _elapsedSeconds = 0.0f;  // last computed elapsed time

 private:
  float elapsedSinceStart() const;

  // Process state, not fields.
  bool _measuresWork = false;
  int32_t _workStart = 0;  // work clock at start or reset, when measuring work
};

}  // namespace Core
