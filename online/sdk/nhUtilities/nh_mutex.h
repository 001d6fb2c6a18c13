#pragma once

#include <pthread.h>

// A plain (not recursive) mutex. With the default allocator's own lock it is
// the only lock of the SDK.
class nhMutex {
 public:
  nhMutex() { pthread_mutex_init(&_mutex, nullptr); }
  nhMutex(const nhMutex&) = delete;
  nhMutex& operator=(const nhMutex&) = delete;
  ~nhMutex() { pthread_mutex_destroy(&_mutex); }

  void lock() { pthread_mutex_lock(&_mutex); }
  void unlock() { pthread_mutex_unlock(&_mutex); }

 private:
  pthread_mutex_t _mutex;
};

// Holds an nhMutex for a scope.
class nhScopedLock {
 public:
  explicit nhScopedLock(nhMutex& mutex) : _mutex(mutex) { _mutex.lock(); }
  nhScopedLock(const nhScopedLock&) = delete;
  nhScopedLock& operator=(const nhScopedLock&) = delete;
  ~nhScopedLock() { _mutex.unlock(); }

 private:
  nhMutex& _mutex;
};
