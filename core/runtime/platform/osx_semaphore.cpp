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
  if (sem_init(&_sema, 0, _initCount) != 0) return 1;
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

int kwOsxSemaphore::getCount() const { return _isActive ? _semaCount.load() : static_cast<int>(_initCount); }

int kwOsxSemaphore::release() {
  if (!_isActive) return 1;
  _semaCount.fetch_add(1);
  if (sem_post(&_sema) != 0) {
    _semaCount.fetch_sub(1);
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
  int error;
  if (blocking) {
    while ((error = sem_wait(&_sema)) != 0 && errno == EINTR) {
    }
  } else {
    while ((error = sem_trywait(&_sema)) != 0 && errno == EINTR) {
    }
  }
  if (error != 0) return 1;
  _semaCount.fetch_sub(1);
  return 0;
}

}  // namespace Core
