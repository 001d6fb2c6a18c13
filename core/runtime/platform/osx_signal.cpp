/*
 * Implements a raised/lowered flag that threads can wait on, with the mutex guarding _raised and
 * the condition variable announcing its change to raised. A signal stays raised until lower is
 * called or, with auto-reset, until one successful wait takes it. Calls on an inactive signal fail
 * at once instead of blocking.
 */
#include "core/runtime/platform/osx_signal.h"

#include <cerrno>

#include "core/runtime/platform/os/os_thread.h"

namespace Core {

kwSignal* kwSignal::instantiate(kwMemoryPool* pool) { return kwNewThreadServiceObject<kwOsxSignal>(pool); }

kwSignal* kwSignal::create(kwMemoryPool* pool, bool raised, bool autoReset) {
  kwSignal* s = instantiate(pool);
  if (s != nullptr && s->activate(raised, autoReset) != 0) {
    s->release();
    return nullptr;
  }
  return s;
}

kwOsxSignal::~kwOsxSignal() {
  if (_active) deactivate();
}

void kwOsxSignal::userRelease() {
  if (_active) deactivate();
}

int kwOsxSignal::activate(bool raised, bool autoReset) {
  if (_active) return 1;
  if (pthread_mutex_init(&_mutex, nullptr) != 0) return 1;
  if (kwOsInitMonotonicCondition(&_cond) != 0) {
    // The mutex already exists at this point and _active is still false, so deactivate would not
    // destroy it later.
    pthread_mutex_destroy(&_mutex);
    return 1;
  }
  _raised = raised;
  _autoReset = autoReset;
  _active = true;
  return 0;
}

int kwOsxSignal::deactivate() {
  if (!_active) return 1;
  pthread_cond_destroy(&_cond);
  pthread_mutex_destroy(&_mutex);
  _active = false;
  return 0;
}

int kwOsxSignal::raise() {
  if (!_active) return 1;
  pthread_mutex_lock(&_mutex);
  if (!_raised) {
    _raised = true;
    // Wakes every waiter. With auto-reset the first to regain the mutex lowers the flag, and the
    // others find it lowered and wait again.
    pthread_cond_broadcast(&_cond);
  }
  pthread_mutex_unlock(&_mutex);
  return 0;
}

int kwOsxSignal::lower() {
  if (!_active) return 1;
  pthread_mutex_lock(&_mutex);
  _raised = false;
  pthread_mutex_unlock(&_mutex);
  return 0;
}

bool kwOsxSignal::isRaised() {
  if (!_active) return false;
  pthread_mutex_lock(&_mutex);
  const bool raised = _raised;
  pthread_mutex_unlock(&_mutex);
  return raised;
}

int kwOsxSignal::wait() {
  if (!_active) return 1;
  pthread_mutex_lock(&_mutex);
  while (!_raised) pthread_cond_wait(&_cond, &_mutex);
  if (_autoReset) _raised = false;
  pthread_mutex_unlock(&_mutex);
  return 0;
}

bool kwOsxSignal::waitTimeout(float seconds) {
  if (!_active) return false;
  const timespec deadline = kwOsMonotonicDeadline(seconds);
  pthread_mutex_lock(&_mutex);
  while (!_raised) {
    // The deadline is absolute, so early wake-ups do not lengthen the total wait.
    if (pthread_cond_timedwait(&_cond, &_mutex, &deadline) == ETIMEDOUT) break;
  }
  // Read again after a timeout, so a raise that arrived just before the mutex was regained still
  // counts.
  const bool raised = _raised;
  if (raised && _autoReset) _raised = false;
  pthread_mutex_unlock(&_mutex);
  return raised;
}

}  // namespace Core
