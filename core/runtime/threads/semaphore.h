#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/threads/thread_object.h"

// A counting semaphore; with one permit (the defaults) it serves as a lock
// with one holder at a time, the engine's usual lock (the pools' locks are
// such semaphores). The portable class is abstract; instantiate() yields the
// platform class (kwOsxSemaphore). The maximum count is stored but not
// enforced. Inactive until activate(); operations on an inactive semaphore
// fail with 1 and change nothing.

namespace Core {

class kwMemoryPool;

#define KW_FIELDS_kwSemaphore(F) F(_isActive, kwBoolMetaField)

class kwSemaphore : public kwNamedThreadServiceObject {
  KW_CLASS_VIA(kwSemaphore, kwNamedObject, kwNamedThreadServiceObject, KW_FIELDS_kwSemaphore)
  kwSemaphore() = default;

  // A new inactive semaphore of the platform class (initial and maximum
  // count 1), made in the pool (null: the system heap).
  static kwSemaphore* instantiate(kwMemoryPool* pool = nullptr);
  // An active semaphore with the given counts, with one reference; null when
  // the pool cannot serve it or the system semaphore cannot be made.
  static kwSemaphore* create(kwMemoryPool* pool, int initialCount, int maximumCount);

  virtual int activate() = 0;
  virtual int deactivate() = 0;
  virtual int setInitCount(unsigned count) = 0;  // refused (1) while active
  virtual unsigned getInitCount() const = 0;
  virtual int setMaxCount(unsigned count) = 0;   // refused (1) while active
  virtual unsigned getMaxCount() const = 0;
  // While active the current count, else the initial count.
  virtual int getCount() const = 0;
  // Gives one permit back. Note: this hides kwObject::release (the reference
  // count) for kwSemaphore pointers; drop a reference with kwObjectRelease.
  virtual int release() = 0;
  // release() n times; stops and returns 1 at the first failure.
  virtual int releaseMultipleResources(int count) = 0;
  // Blocking waits for a permit; otherwise a try that fails (1) at once when
  // none is free. 0 when a permit was taken.
  virtual int wait(bool blocking = true) = 0;
  // Gives back a permit that the calling thread took with wait(), on a
  // semaphore used as a lock (one permit, taken and given back by its
  // holder): the platform class does it without an atomic read-modify-write.
  // Any other use calls release().
  virtual int releaseHeld() { return release(); }

  bool isActive() const { return _isActive; }
  // Forms kept for the pool code: a try that reports success, and release.
  bool tryWait() { return wait(false) == 0; }
  void signal() { release(); }

  // Registered field (the name, "kwSemaphore" by default, is kwNamedObject's).
  bool _isActive = false;
};

// Holds a semaphore for a scope; a null semaphore does nothing.
class kwScopedSemaphore {
 public:
  explicit kwScopedSemaphore(kwSemaphore* s) : _s(s) {
    if (_s) _s->wait();
  }
  ~kwScopedSemaphore() {
    if (_s) _s->release();
  }
  kwScopedSemaphore(const kwScopedSemaphore&) = delete;
  kwScopedSemaphore& operator=(const kwScopedSemaphore&) = delete;

 private:
  kwSemaphore* _s;
};

}  // namespace Core
