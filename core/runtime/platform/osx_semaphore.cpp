#include "core/runtime/platform/osx_semaphore.h"

#include <linux/membarrier.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace Core {

// The process-wide barrier a sleeper runs (see the header), registered once
// at start-up; false where the system does not offer it.
const bool kwOsxSemaphoreHeavyBarrier = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;

namespace {

// Every running thread of the process passes a full memory barrier before
// this returns true.
bool heavyBarrier() {
  return kwOsxSemaphoreHeavyBarrier && syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

}  // namespace

kwSemaphore* kwSemaphore::instantiate(kwMemoryPool* pool) { return kwNewThreadServiceObject<kwOsxSemaphore>(pool); }

kwSemaphore* kwSemaphore::create(kwMemoryPool* pool, int initialCount, int maximumCount) {
  if (initialCount < 0 || maximumCount < 0) return nullptr;
  kwSemaphore* s = instantiate(pool);
  if (s == nullptr) return nullptr;
  s->setInitCount(static_cast<unsigned>(initialCount));
  s->setMaxCount(static_cast<unsigned>(maximumCount));
  if (s->activate() != 0) {
    kwObjectRelease(s);
    return nullptr;
  }
  return s;
}

kwOsxSemaphore::~kwOsxSemaphore() {
  if (_isActive) deactivate();
}

void kwOsxSemaphore::userRelease() {
  if (_isActive) deactivate();
}

int kwOsxSemaphore::activate() {
  if (_isActive || _initCount > static_cast<unsigned>(SEM_VALUE_MAX)) return 1;
  if (sem_init(&_sema, 0, 0) != 0) return 1;
  _semaCount.store(static_cast<int>(_initCount));
  _holderStores = _maxCount == 1 && kwOsxSemaphoreHeavyBarrier;
  _isActive = true;
  return 0;
}

int kwOsxSemaphore::deactivate() {
  if (!_isActive || sem_destroy(&_sema) != 0) return 1;
  _isActive = false;
  return 0;
}

int kwOsxSemaphore::setInitCount(unsigned count) {
  if (_isActive) return 1;
  _initCount = count;
  return 0;
}

int kwOsxSemaphore::setMaxCount(unsigned count) {
  if (_isActive) return 1;
  _maxCount = count;
  return 0;
}

int kwOsxSemaphore::getCount() const {
  if (!_isActive) return static_cast<int>(_initCount);
  return _semaCount.load(std::memory_order_relaxed);
}

void kwOsxSemaphore::wakeSleeper() { sem_post(&_sema); }

int kwOsxSemaphore::release() {
  if (!_isActive) return 1;
  if (__libc_single_threaded) {
    _semaCount.store(_semaCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return 0;
  }
  // Sequentially consistent, like the sleeper's count-in and check: one of
  // the two sees the other.
  _semaCount.fetch_add(1, std::memory_order_seq_cst);
  if (_sleepers.load(std::memory_order_seq_cst) == 0) return 0;
  if (sem_post(&_sema) != 0) {
    _semaCount.fetch_sub(1, std::memory_order_relaxed);
    return 1;
  }
  return 0;
}

int kwOsxSemaphore::releaseHeld() { return giveLockBack(); }

int kwOsxSemaphore::releaseMultipleResources(int count) {
  for (int i = 0; i < count; ++i) {
    if (release() != 0) return 1;
  }
  return 0;
}

int kwOsxSemaphore::wait(bool blocking) { return takeLock(blocking); }

int kwOsxSemaphore::waitSlowly(bool blocking) {
  // Take a free permit; a try stops here, a blocking wait keeps trying for
  // a short while (a lock is usually held for a few instructions).
  const int spins = blocking ? 20 : 1;
  for (int i = 0; i < spins; ++i) {
    int count = _semaCount.load(std::memory_order_relaxed);
    while (count > 0) {
      if (_semaCount.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        return 0;
      }
    }
    if (!blocking) return 1;
    __builtin_ia32_pause();
  }
  // Count this thread in, then check again: a release either sees this
  // thread and posts _sema, or gave its permit back where the check finds
  // it. A holder's releaseHeld gives no fence of its own: the process-wide
  // barrier stands in for it. Without that barrier this thread sleeps in
  // short turns and looks again after each.
  _sleepers.fetch_add(1, std::memory_order_seq_cst);
  const bool turns = _maxCount == 1 && !heavyBarrier();
  int result = 0;
  for (;;) {
    int count = _semaCount.load(std::memory_order_seq_cst);
    bool taken = false;
    while (count > 0 && !taken) {
      taken = _semaCount.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    if (taken) break;
    int error;
    if (turns) {
      timespec until{};
      clock_gettime(CLOCK_REALTIME, &until);
      until.tv_nsec += 1000000;
      if (until.tv_nsec >= 1000000000) {
        until.tv_nsec -= 1000000000;
        ++until.tv_sec;
      }
      error = sem_timedwait(&_sema, &until);
    } else {
      error = sem_wait(&_sema);
    }
    if (error != 0 && errno != EINTR && errno != ETIMEDOUT) {
      // Cannot sleep (an invalid semaphore).
      result = 1;
      break;
    }
  }
  _sleepers.fetch_sub(1, std::memory_order_relaxed);
  return result;
}

}  // namespace Core
