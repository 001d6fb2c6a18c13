#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/threads/thread_object.h"

// A recursive lock. The portable class is abstract; instantiate() yields the
// platform class (kwOsxMutex). Inactive until activate(); every operation on
// an inactive mutex fails with 1 and changes nothing.

namespace Core {

#define KW_FIELDS_kwMutex(F) F(_isActive, kwBoolMetaField)

class kwMutex : public kwNamedThreadServiceObject {
  KW_CLASS_VIA(kwMutex, kwNamedObject, kwNamedThreadServiceObject, KW_FIELDS_kwMutex)
  kwMutex() = default;

  // A new inactive mutex of the platform class, made in the pool (null: the
  // system heap); null when no memory is left.
  static kwMutex* instantiate(kwMemoryPool* pool = nullptr);
  // instantiate() and activate(); null when either fails.
  static kwMutex* create(kwMemoryPool* pool = nullptr);

  virtual int activate() = 0;
  virtual int deactivate() = 0;
  // Blocking waits for the lock; otherwise a try. 0 when the lock was taken.
  virtual int lock(bool blocking = true) = 0;
  virtual int unlock() = 0;

  bool isActive() const { return _isActive; }

  // Registered field (the name, "kwMutex" by default, is kwNamedObject's).
  bool _isActive = false;
};

}  // namespace Core
