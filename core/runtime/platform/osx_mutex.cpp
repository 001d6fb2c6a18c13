/*
 * Implements the engine mutex over a recursive pthread mutex, with _isActive guarding every call:
 * locking, unlocking or deactivating an inactive mutex returns 1. kwMutex::create hands out only
 * activated objects, and both userRelease and the destructor deactivate one that is still active.
 */
#include "core/runtime/platform/osx_mutex.h"

namespace Core {

kwMutex* kwMutex::instantiate(kwMemoryPool* pool) { return kwNewThreadServiceObject<kwOsxMutex>(pool); }

kwMutex* kwMutex::create(kwMemoryPool* pool) {
  kwMutex* m = instantiate(pool);
  if (m != nullptr && m->activate() != 0) {
    m->release();
    return nullptr;
  }
  return m;
}

kwOsxMutex::~kwOsxMutex() {
  if (_isActive) deactivate();
}

void kwOsxMutex::userRelease() {
  if (_isActive) deactivate();
}

int kwOsxMutex::activate() {
  if (_isActive) return 1;
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return 1;
  // Lets the owning thread lock again without deadlock; it must unlock once per successful lock.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  const int error = pthread_mutex_init(&_mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (error != 0) return 1;
  _isActive = true;
  return 0;
}

int kwOsxMutex::deactivate() {
  if (!_isActive || pthread_mutex_destroy(&_mutex) != 0) return 1;
  _isActive = false;
  return 0;
}

int kwOsxMutex::lock(bool blocking) {
  if (!_isActive) return 1;
  // A try returns 1 when another thread holds the mutex.
  return (blocking ? pthread_mutex_lock(&_mutex) : pthread_mutex_trylock(&_mutex)) == 0 ? 0 : 1;
}

int kwOsxMutex::unlock() {
  if (!_isActive) return 1;
  return pthread_mutex_unlock(&_mutex) == 0 ? 0 : 1;
}

}  // namespace Core
