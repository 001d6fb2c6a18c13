#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/threads/thread_object.h"

// An event that threads wait for. raise() wakes every waiter; with auto-reset
// the first waiter to return lowers it again, so that each raise lets exactly
// one waiter through. The portable class is abstract; instantiate() yields
// the platform class (kwOsxSignal). Inactive until activate(); operations on
// an inactive signal fail (1, or false) and change nothing.

namespace Core {

#define KW_FIELDS_kwSignal(F) F(_autoReset, kwBoolMetaField)

class kwSignal : public kwNamedThreadServiceObject {
  KW_CLASS_VIA(kwSignal, kwNamedObject, kwNamedThreadServiceObject, KW_FIELDS_kwSignal)
  kwSignal() = default;

  // A new inactive signal of the platform class, made in the pool (null: the
  // system heap).
  static kwSignal* instantiate(kwMemoryPool* pool = nullptr);
  // instantiate() and activate(raised, autoReset); null when either fails.
  static kwSignal* create(kwMemoryPool* pool, bool raised, bool autoReset);

  virtual int activate(bool raised, bool autoReset) = 0;
  virtual int deactivate() = 0;
  virtual bool isActive() const = 0;
  virtual int raise() = 0;
  virtual int lower() = 0;
  virtual bool isRaised() = 0;
  // Waits until raised (with auto-reset, lowers it on return).
  virtual int wait() = 0;
  // Waits until raised or until `seconds` have passed; false on time-out or
  // when inactive. Raised: true, and with auto-reset lowered again.
  virtual bool waitTimeout(float seconds) = 0;

  bool getAutoReset() const { return _autoReset; }

  // Registered field (the name, "kwSignal" by default, is kwNamedObject's).
  bool _autoReset = false;
};

}  // namespace Core
