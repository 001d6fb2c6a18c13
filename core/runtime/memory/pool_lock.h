#pragma once

#include "core/runtime/platform/osx_semaphore.h"
#include "core/runtime/threads/semaphore.h"

// How the pools take their lock, for the pool code only (memory_pool.cpp and
// the kinds whose locked plain path is their own).
//
// A pool's lock is always the platform semaphore (setThreadSafe makes it
// with kwSemaphore::create, and pools that share a lock share that one), so
// its wait and release are called inline. Every hold is recorded in the
// calling thread's list, innermost last, so that kwPoolLockGuard's
// isHeldByCurrentThread finds it: the address search of a paired pool and a
// failure callback may run inside a hold. Holds nest only as deep as pools
// allocate from pools (a pool's bookkeeping from the Static pool, that one's
// from the System pool); a deeper hold is taken but not recorded.

namespace Core {

struct kwHeldPoolLocks {
  static constexpr int kSlots = 8;
  int count;
  const kwSemaphore* locks[kSlots];
};

// One per thread; no constructor runs, so every use is a plain access.
extern constinit thread_local kwHeldPoolLocks kwHeldPoolLockList;

struct kwPoolHeldLock {
  static kwOsxSemaphore* platform(kwSemaphore* lock) { return static_cast<kwOsxSemaphore*>(lock); }
  // Takes the lock and records it; true when recorded.
  static inline __attribute__((always_inline)) bool take(kwSemaphore* lock) {
    platform(lock)->takeLock();
    kwHeldPoolLocks& held = kwHeldPoolLockList;
    const int count = held.count;
    if (count >= kwHeldPoolLocks::kSlots) return false;
    held.locks[count] = lock;
    held.count = count + 1;
    return true;
  }
  // The lock's one permit is the hold's own: its holder's release.
  static inline __attribute__((always_inline)) void drop(kwSemaphore* lock, bool recorded) {
    if (recorded) --kwHeldPoolLockList.count;
    platform(lock)->giveLockBack();
  }
};

}  // namespace Core
