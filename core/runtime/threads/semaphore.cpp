/*
 * Counts permits under _mutex and parks waiters on _cv until signal adds one. Storage comes from a
 * pool or the system heap, and destroy must follow the same choice.
 */
#include "core/runtime/threads/semaphore.h"

#include <new>

#include "core/runtime/memory/memory_pool.h"

namespace Core {

kwSemaphore* kwSemaphore::create(kwMemoryPool* pool, int initialCount, int maximumCount) {
  if (pool == nullptr) {
    auto* s = new (std::nothrow) kwSemaphore(initialCount, maximumCount);
    if (s != nullptr) s->_fromSystemHeap = true;
    return s;
  }
  void* memory = pool->allocateSized(sizeof(kwSemaphore), alignof(kwSemaphore));
  if (memory == nullptr) return nullptr;
  auto* s = new (memory) kwSemaphore(initialCount, maximumCount);
  s->setPoolIndexBits(static_cast<uint32_t>(pool->getPoolIndexValue() < 0 ? 0 : pool->getPoolIndexValue()));
  return s;
}

void kwSemaphore::destroy() {
  if (_fromSystemHeap) {
    userRelease();
    delete this;
    return;
  }
  kwObject::destroy();
}

void kwSemaphore::wait() {
  std::unique_lock<std::mutex> lock(_mutex);
  // The predicate is rechecked after each wake-up, since another thread may have taken the permit
  // first.
  _cv.wait(lock, [this] { return _count > 0; });
  --_count;
}

bool kwSemaphore::tryWait() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_count <= 0) return false;
  --_count;
  return true;
}

void kwSemaphore::signal() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // At the maximum the permit is dropped: with _maximum 1 and _count 1, a signal leaves 1.
    if (_count < _maximum) ++_count;
  }
  _cv.notify_one();
}

}  // namespace Core
