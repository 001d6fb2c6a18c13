#pragma once

#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/spin_lock.h"

// Holds a mutex, a semaphore or a spin lock for a scope. With take = true a
// lock that exists is taken at once (blocking); with false the guard adopts a
// lock the caller already holds. The destructor releases by kind; a null lock
// does nothing.

namespace Core {

class kwScopedLock {
 public:
  enum Kind : int { kMutex = 0, kSemaphore = 1, kSpinLock = 2 };

  kwScopedLock(kwMutex* mutex, bool take) : _kind(kMutex), _lock(mutex) {
    if (take && mutex != nullptr) mutex->lock(true);
  }
  kwScopedLock(kwSemaphore* semaphore, bool take) : _kind(kSemaphore), _lock(semaphore) {
    if (take && semaphore != nullptr) semaphore->wait(true);
  }
  kwScopedLock(kwSpinLock* word, bool take) : _kind(kSpinLock), _lock(word) {
    if (take && word != nullptr) kwSpinLock::lock(word, true);
  }
  ~kwScopedLock() {
    if (_lock == nullptr) return;
    switch (_kind) {
      case kSpinLock:
        kwSpinLock::unlock(static_cast<kwSpinLock*>(_lock));
        break;
      case kSemaphore:
        static_cast<kwSemaphore*>(_lock)->release();
        break;
      case kMutex:
        static_cast<kwMutex*>(_lock)->unlock();
        break;
    }
  }
  kwScopedLock(const kwScopedLock&) = delete;
  kwScopedLock& operator=(const kwScopedLock&) = delete;

 private:
  Kind _kind;
  void* _lock;
};

}  // namespace Core
