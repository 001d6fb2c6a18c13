#include "core/runtime/platform/osx_semaphore.h"

#include <cerrno>
#include <climits>

namespace Core {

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
  const int count = _semaCount.load(std::memory_order_relaxed);
  return count > 0 ? count : 0;
}

int kwOsxSemaphore::release() {
  if (!_isActive) return 1;
  if (_semaCount.fetch_add(1, std::memory_order_release) >= 0) return 0;
  // A sleeper counted itself in: wake one.
  if (sem_post(&_sema) != 0) {
    _semaCount.fetch_sub(1, std::memory_order_relaxed);
    return 1;
  }
  return 0;
}

int kwOsxSemaphore::releaseMultipleResources(int count) {
  for (int i = 0; i < count; ++i) {
    if (release() != 0) return 1;
  }
  return 0;
}

int kwOsxSemaphore::wait(bool blocking) {
  if (!_isActive) return 1;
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
  // Count this thread in; a permit that came free meanwhile is ours at once.
  if (_semaCount.fetch_sub(1, std::memory_order_acquire) > 0) return 0;
  int error;
  while ((error = sem_wait(&_sema)) != 0 && errno == EINTR) {
  }
  if (error != 0) {
    // Cannot sleep (an invalid semaphore): count this thread out again.
    _semaCount.fetch_add(1, std::memory_order_relaxed);
    return 1;
  }
  return 0;
}

}  // namespace Core
