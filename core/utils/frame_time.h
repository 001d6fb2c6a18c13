#pragma once

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// The frame clock: scaled, clamped steps of the engine timer.
//
// Each owner (the frame timer, a render context, a script wait object)
// calls update() once per frame and reads _secondsDelta for the step and
// _seconds for the accumulated scaled time. Readings come from
// Core::kwTimer::getCurrentTime (2^-18 s steps that wrap every 16384 s); the
// difference of two readings is taken the wrap-aware way, and _seconds wraps
// with the same period P (16384 s times the timer resolution), so it is
// always in [0, P).

namespace Utils {

#define KW_FIELDS_kwFrameTime(F)                                 \
  F(_active, Core::kwBoolMetaField, Core::kwDefault(true))       \
  F(_scale, Core::kwFloatMetaField, Core::kwDefault(1.0f))       \
  F(_minimumStep, Core::kwFloatMetaField)                        \
  F(_maximumStep, Core::kwFloatMetaField, Core::kwDefault(-1.0f)) \
  F(_seconds, Core::kwFloatMetaField)                            \
  F(_secondsDelta, Core::kwFloatMetaField)                       \
  F(_lastUpdateTime, Core::kwFloatMetaField)

class kwFrameTime : public Core::kwObject {
  KW_CLASS(kwFrameTime, Core::kwObject, KW_FIELDS_kwFrameTime)
 public:
  explicit kwFrameTime(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  // Advances the clock by one step (see the fields for the rules).
  void update();

  bool _active = true;          // inactive: every step is 0, the reading stays current
  float _scale = 1.0f;          // factor on every raw step
  float _minimumStep = 0.0f;    // lower bound of a step (a clock running backwards stops at it)
  float _maximumStep = -1.0f;   // upper bound of a step; none unless above 0
  float _seconds = 0.0f;        // accumulated scaled time in [0, P)
  float _secondsDelta = 0.0f;   // the last step, 0 while inactive
  float _lastUpdateTime = 0.0f; // timer reading at the last update (0 at first: measures from timer 0)
};

}  // namespace Utils
