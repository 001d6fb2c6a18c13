#pragma once

#include <atomic>
#include <cstdint>

#include "core/object/meta/object.h"
#include "core/runtime/platform/interim_plain_list.h"
#include "core/object/registration/class_registration_macros.h"

// A bounded first-in first-out ring of pointers between threads.
//
// The free-slot semaphore counts empty slots and the element semaphore
// counts stored elements; a push takes a free slot, stores under the data
// lock at (pushes so far) mod capacity and signals an element; a pop mirrors
// it. The two counters are unsigned 64-bit, so they neither go negative nor
// wrap: an index taken modulo a capacity that does not divide 2^32 would
// jump at a 32-bit wrap and overwrite a slot still in use.
//
// First form: the data lock is a one-permit kwSemaphore standing in for
// kwMutex, and the ring is a private plain list standing in for the pointer
// list; both join the thread services and lists when those exist, and
// registration joins it with the meta registry.

namespace Core {

class kwSemaphore;

class kwQueue : public kwObject {
  KW_CLASS(kwQueue, kwObject, KW_NO_FIELDS)
 public:
  explicit kwQueue(kwMemoryPool* pool = nullptr) : kwObject(pool), _data(pool) {}
  ~kwQueue() override;

  // Refused (1) while active.
  int setCapacity(uint32_t n);
  uint32_t getCapacity() const { return _maxCapacity; }

  // Creates the semaphores and the data lock with the present capacity;
  // counters 0.
  void userInstantiate(bool fromFile) override;

  // Sizes the ring to the capacity and makes the semaphores ready: they are
  // made afresh with the present capacity (the first-form semaphore has no
  // way to change its counts), and the counters start at 0. 1 when the
  // capacity is 0 or the ring or semaphores cannot be had; 0 when active
  // already.
  int activate();
  bool isActive() const { return _activated; }

  // 1 when inactive, or when the queue is full and not blocking; otherwise
  // waits for a free slot, stores and returns 0.
  int push(void* element, bool blocking);
  // 1 when inactive or out is null, or when the queue is empty and not
  // blocking; otherwise waits for an element, takes it and returns 0.
  int pop(void** out, bool blocking);

  // Deactivates (a queue must not be released while a thread waits on it).
  void userRelease() override;

 private:
  int createSemaphores();
  void releaseSemaphores();

 public:
  // Registered fields, in order.
  kwSemaphore* _queueSema = nullptr;    // free slots: initial and maximum _maxCapacity
  kwSemaphore* _elementSema = nullptr;  // stored elements: initial 0, maximum _maxCapacity
  bool _activated = false;
  std::atomic<uint64_t> _insertElement{0};  // pushes so far
  std::atomic<uint64_t> _removeElement{0};  // pops so far
  kwInterimPlainList<void*> _data;          // the ring, _maxCapacity entries once active
  kwSemaphore* _dataLock = nullptr;         // guards the ring slots
  uint32_t _maxCapacity = 0;
};

}  // namespace Core
