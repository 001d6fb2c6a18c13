#pragma once

#include <semaphore.h>
#include <sys/single_threaded.h>

#include <atomic>

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/threads/semaphore.h"

// The platform semaphore. _semaCount is the count itself (never below 0),
// taken and given back with atomic operations in user space; the POSIX
// unnamed semaphore (_sema, starting at 0) only puts waiters to sleep and
// wakes them. A wait that finds no permit spins briefly, then counts itself
// in _sleepers and sleeps on _sema until a release that saw a sleeper posts
// it, and tries again. An uncontended wait costs one compare-and-swap, a
// release one atomic add and no system call.
//
// A one-permit semaphore used as a lock is given back by its holder with
// releaseHeld, which needs no atomic read-modify-write: while the permit is
// held nobody else writes the count, so the holder stores 1 and then looks
// for sleepers with a plain load. A sleeper makes that safe by counting
// itself in and then running the process-wide memory barrier (membarrier):
// afterwards either the holder's store is visible to the sleeper's check of
// the count, or the holder's load sees the sleeper. Where that barrier is not
// to be had, releaseHeld is release.
//
// In a process with one thread (the C library's own flag) waits and releases
// take no atomic read-modify-write at all: no other thread can race them, and
// a thread that starts later starts after every store made so far.
//
// getCount() shows the free permits. Saved as kwSemaphore.
//
// takeLock and giveLockBack are wait() and releaseHeld() inline, for the
// pools, whose lock is always of this class (kwSemaphore::create makes no
// other): the two calls of every locked allocation and free.

namespace Core {

// The process-wide barrier that releaseHeld relies on was registered at
// start-up (false where the system does not offer it).
extern const bool kwOsxSemaphoreHeavyBarrier;

#define KW_FIELDS_kwOsxSemaphore(F)          \
  F(_semaCount, kwIntMetaField)               \
  F(_initCount, kwUnsignedIntMetaField, kwDefault(1u)) \
  F(_maxCount, kwUnsignedIntMetaField, kwDefault(1u)) \
  F(_sema, kwStructMetaField, kwStructOf<sem_t>())

class kwOsxSemaphore : public kwSemaphore {
  KW_CLASS(kwOsxSemaphore, kwSemaphore, KW_FIELDS_kwOsxSemaphore)
  kwOsxSemaphore() = default;
  ~kwOsxSemaphore() override;

  int activate() override;
  int deactivate() override;
  int setInitCount(unsigned count) override;
  unsigned getInitCount() const override { return _initCount; }
  int setMaxCount(unsigned count) override;
  unsigned getMaxCount() const override { return _maxCount; }
  int getCount() const override;
  int release() override;
  int releaseHeld() override;
  int releaseMultipleResources(int count) override;
  int wait(bool blocking = true) override;

  // wait() and releaseHeld(), inline.
  int takeLock(bool blocking = true) {
    if (!_isActive) return 1;
    int count = _semaCount.load(std::memory_order_relaxed);
    if (__libc_single_threaded) {
      if (count > 0) {
        _semaCount.store(count - 1, std::memory_order_relaxed);
        return 0;
      }
    } else if (count > 0 && _semaCount.compare_exchange_weak(count, count - 1, std::memory_order_acquire,
                                                             std::memory_order_relaxed)) {
      return 0;
    }
    return waitSlowly(blocking);
  }
  // Only a held one-permit lock has a count nobody else writes (0 while the
  // holder has it). The load of the sleepers must stay after the store of
  // the count in program order: the sleeper's barrier orders exactly that.
  // In a process of one thread the same store gives the permit back (there
  // is no sleeper to look for, and nobody else writes the count).
  int giveLockBack() {
    if (!_isActive) return 1;
    if (!_holderStores || _semaCount.load(std::memory_order_relaxed) != 0) return kwOsxSemaphore::release();
    _semaCount.store(1, std::memory_order_release);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (_sleepers.load(std::memory_order_relaxed) != 0) wakeSleeper();
    return 0;
  }

  // Registered fields, in this order.
  std::atomic<int> _semaCount{0};
  unsigned _initCount = 1;
  unsigned _maxCount = 1;

 protected:
  void userRelease() override;

 private:
  sem_t _sema{};  // valid while _isActive; counts wake-ups for sleepers
  // Threads counted in to sleep on _sema (not registered).
  std::atomic<int> _sleepers{0};
  // A one-permit semaphore where the process-wide barrier is to be had: its
  // holder gives the permit back with a store (set by activate; not
  // registered).
  bool _holderStores = false;

  // Wakes one sleeper when there is one (after a permit was given back).
  void wakeSleeper();
  __attribute__((noinline)) int waitSlowly(bool blocking);
};

}  // namespace Core
