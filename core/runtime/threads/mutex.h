#pragma once

#include "core/runtime/threads/thread_object.h"

// A recursive lock. The portable class is abstract; instantiate() yields the
// platform class (kwOsxMutex). Inactive until activate(); every operation on
// an inactive mutex fails with 1 and changes nothing.

namespace Core {

class kwMutex : public kwThreadServiceObject {
 public:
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

  // Registered fields. _name stands in for the kwNamedObject parent's field.
  const char* _name = "kwMutex";
  bool _isActive = false;
};

}  // namespace Core
