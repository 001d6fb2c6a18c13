#pragma once

#include <condition_variable>
#include <mutex>

#include "core/object/meta/object.h"

// Counting semaphore; with one permit it serves as a lock with one holder at
// a time (the pools' locks are such semaphores).
//
// First form: a portable counting semaphore over the standard mutex and
// condition variable. The platform class, timed waits and the registered
// fields join it with the thread services.

namespace Core {

class kwMemoryPool;

class kwSemaphore : public kwObject {
 public:
  kwSemaphore(int initialCount, int maximumCount) : _count(initialCount), _maximum(maximumCount) {}

  // A semaphore made in the given pool (null: the system heap), with one
  // reference; null when the pool cannot serve it.
  static kwSemaphore* create(kwMemoryPool* pool, int initialCount, int maximumCount);

  void wait();
  bool tryWait();
  void signal();

 protected:
  void destroy() override;

 private:
  bool _fromSystemHeap = false;  // made without a pool: deleted, not pool-freed
  std::mutex _mutex;
  std::condition_variable _cv;
  int _count;
  int _maximum;
};

// Holds a semaphore for a scope; a null semaphore does nothing.
class kwScopedSemaphore {
 public:
  explicit kwScopedSemaphore(kwSemaphore* s) : _s(s) {
    if (_s) _s->wait();
  }
  ~kwScopedSemaphore() {
    if (_s) _s->signal();
  }
  kwScopedSemaphore(const kwScopedSemaphore&) = delete;
  kwScopedSemaphore& operator=(const kwScopedSemaphore&) = delete;

 private:
  kwSemaphore* _s;
};

}  // namespace Core
