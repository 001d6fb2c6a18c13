#include "core/runtime/platform/blocking_queue.h"

#include <climits>
#include <cstdlib>

#include "core/object/containers/typed_data_list.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/scoped_lock.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

kwQueue::~kwQueue() {
  // A queue made through its meta object has had its fields released and
  // cleared by now; a plainly built one still holds what it made.
  deactivateParts();
  _activated = false;
  kwObjectReleaseAndClear(_queueSema);
  kwObjectReleaseAndClear(_elementSema);
  kwObjectReleaseAndClear(_data);
  kwObjectReleaseAndClear(_dataLock);
  std::free(_heapRing);
  _heapRing = nullptr;
}

int kwQueue::setCapacity(uint32_t n) {
  if (_activated) return 1;
  _maxCapacity = n;
  return 0;
}

int kwQueue::ensureParts() {
  kwMemoryPool* pool = getMemoryPool();
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdDefault);
  if (_queueSema == nullptr) _queueSema = kwSemaphore::instantiate(pool);
  if (_elementSema == nullptr) _elementSema = kwSemaphore::instantiate(pool);
  if (_dataLock == nullptr) _dataLock = kwMutex::instantiate(pool);
  if (_data == nullptr && pool != nullptr) {
    _data = kwIsObjectSystemActive() ? kwRawRefList::instantiateFromPool(pool) : kwCreateInPool<kwRawRefList>(pool, pool);
  }
  // Without a pool the ring is the system-heap block (sizeRing).
  return _queueSema != nullptr && _elementSema != nullptr && _dataLock != nullptr && (_data != nullptr || pool == nullptr)
             ? 0
             : 1;
}

void** kwQueue::ring() const { return _data != nullptr ? _data->getData() : _heapRing; }

int kwQueue::sizeRing() {
  if (_data != nullptr) return _data->setCount(static_cast<int>(_maxCapacity));
  if (_heapRingCount == _maxCapacity && _heapRing != nullptr) return 0;
  void** slots = static_cast<void**>(std::calloc(_maxCapacity, sizeof(void*)));
  if (slots == nullptr) return 1;
  std::free(_heapRing);
  _heapRing = slots;
  _heapRingCount = _maxCapacity;
  return 0;
}

int kwQueue::setSemaphoreCounts() {
  if (_queueSema == nullptr || _elementSema == nullptr) return 1;
  const unsigned capacity = _maxCapacity;
  int failed = _queueSema->setInitCount(capacity);
  failed |= _queueSema->setMaxCount(capacity);
  failed |= _elementSema->setInitCount(0);
  failed |= _elementSema->setMaxCount(capacity);
  return failed != 0 ? 1 : 0;
}

void kwQueue::deactivateParts() {
  if (_dataLock != nullptr && _dataLock->isActive()) _dataLock->deactivate();
  if (_queueSema != nullptr && _queueSema->isActive()) _queueSema->deactivate();
  if (_elementSema != nullptr && _elementSema->isActive()) _elementSema->deactivate();
}

void kwQueue::userInstantiate(bool /*fromFile*/) {
  _insertElement.store(0, std::memory_order_relaxed);
  _removeElement.store(0, std::memory_order_relaxed);
  if (ensureParts() == 0) setSemaphoreCounts();
}

int kwQueue::activate() {
  if (_activated) return 0;
  if (_maxCapacity == 0 || _maxCapacity > static_cast<uint32_t>(INT_MAX)) return 1;
  if (ensureParts() != 0) return 1;
  if (sizeRing() != 0) return 1;
  // The semaphores start full of free slots and empty of elements, so the
  // counters start again too.
  _insertElement.store(0, std::memory_order_relaxed);
  _removeElement.store(0, std::memory_order_relaxed);
  deactivateParts();
  if (setSemaphoreCounts() != 0 || _queueSema->activate() != 0 || _elementSema->activate() != 0 ||
      _dataLock->activate() != 0) {
    deactivateParts();
    return 1;
  }
  _activated = true;
  return 0;
}

int kwQueue::push(void* element, bool blocking) {
  if (!_activated) return 1;
  if (_queueSema->wait(blocking) != 0) return 1;
  // The slot the next push most likely fills (the popper read it last):
  // start fetching it while the lock is taken.
  __builtin_prefetch(&ring()[_insertElement.load(std::memory_order_relaxed) % _maxCapacity], 1);
  {
    kwScopedLock lock(_dataLock, true);
    const uint64_t index = _insertElement.fetch_add(1, std::memory_order_relaxed);
    ring()[index % _maxCapacity] = element;
  }
  _elementSema->release();
  return 0;
}

int kwQueue::pop(void** out, bool blocking) {
  if (!_activated || out == nullptr) return 1;
  if (_elementSema->wait(blocking) != 0) return 1;
  // The slot the pusher has just written: start fetching it while the lock
  // is taken.
  __builtin_prefetch(&ring()[_removeElement.load(std::memory_order_relaxed) % _maxCapacity], 0);
  {
    kwScopedLock lock(_dataLock, true);
    const uint64_t index = _removeElement.fetch_add(1, std::memory_order_relaxed);
    *out = ring()[index % _maxCapacity];
  }
  _queueSema->release();
  return 0;
}

void kwQueue::userRelease() {
  if (!_activated) return;
  deactivateParts();
  _activated = false;
}

}  // namespace Core
