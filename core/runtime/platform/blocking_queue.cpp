#include "core/runtime/platform/blocking_queue.h"

#include <climits>

#include "core/runtime/threads/semaphore.h"

namespace Core {

kwQueue::~kwQueue() {
  _activated = false;
  releaseSemaphores();
}

int kwQueue::setCapacity(uint32_t n) {
  if (_activated) return 1;
  _maxCapacity = n;
  return 0;
}

void kwQueue::releaseSemaphores() {
  kwObjectRelease(_queueSema);
  kwObjectRelease(_elementSema);
  kwObjectRelease(_dataLock);
  _queueSema = nullptr;
  _elementSema = nullptr;
  _dataLock = nullptr;
}

int kwQueue::createSemaphores() {
  releaseSemaphores();
  if (_maxCapacity > static_cast<uint32_t>(INT_MAX)) return 1;
  const int capacity = static_cast<int>(_maxCapacity);
  kwMemoryPool* pool = getMemoryPool();
  _queueSema = kwSemaphore::create(pool, capacity, capacity);
  _elementSema = kwSemaphore::create(pool, 0, capacity);
  _dataLock = kwSemaphore::create(pool, 1, 1);
  if (_queueSema == nullptr || _elementSema == nullptr || _dataLock == nullptr) {
    releaseSemaphores();
    return 1;
  }
  return 0;
}

void kwQueue::userInstantiate(bool /*fromFile*/) {
  _insertElement.store(0, std::memory_order_relaxed);
  _removeElement.store(0, std::memory_order_relaxed);
  createSemaphores();
}

int kwQueue::activate() {
  if (_activated) return 0;
  if (_maxCapacity == 0 || _maxCapacity > static_cast<uint32_t>(INT_MAX)) return 1;
  if (_data.setCount(static_cast<int>(_maxCapacity)) != 0) return 1;
  // The semaphores start full of free slots and empty of elements, so the
  // counters start again too.
  _insertElement.store(0, std::memory_order_relaxed);
  _removeElement.store(0, std::memory_order_relaxed);
  if (createSemaphores() != 0) return 1;
  _activated = true;
  return 0;
}

int kwQueue::push(void* element, bool blocking) {
  if (!_activated) return 1;
  if (blocking) {
    _queueSema->wait();
  } else if (!_queueSema->tryWait()) {
    return 1;
  }
  {
    kwScopedSemaphore lock(_dataLock);
    const uint64_t index = _insertElement.fetch_add(1, std::memory_order_relaxed);
    _data[static_cast<int>(index % _maxCapacity)] = element;
  }
  _elementSema->signal();
  return 0;
}

int kwQueue::pop(void** out, bool blocking) {
  if (!_activated || out == nullptr) return 1;
  if (blocking) {
    _elementSema->wait();
  } else if (!_elementSema->tryWait()) {
    return 1;
  }
  {
    kwScopedSemaphore lock(_dataLock);
    const uint64_t index = _removeElement.fetch_add(1, std::memory_order_relaxed);
    *out = _data[static_cast<int>(index % _maxCapacity)];
  }
  _queueSema->signal();
  return 0;
}

void kwQueue::userRelease() { _activated = false; }

}  // namespace Core
