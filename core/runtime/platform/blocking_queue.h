#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/object/meta/object.h"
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
// A queue made through its meta object gets its two semaphores, the ring (a
// kwRawRefList) and the data lock (a kwMutex) from its constructed fields,
// which also release them. A queue built with its plain constructor (a
// member of another object) makes whichever of them is missing when it is
// instantiated or activated, and its destructor releases them. Before the
// memory context runs (no pool to make a list in) such a queue keeps its
// ring in a system-heap block of its own instead; everything else works the
// same.

namespace Core {

class kwMutex;
class kwRawRefList;
class kwSemaphore;

#define KW_FIELDS_kwQueue(F)                                                   \
  F(_queueSema, kwObjectRefMetaField, kwRefersTo<kwSemaphore>(), kwConstruct())   \
  F(_elementSema, kwObjectRefMetaField, kwRefersTo<kwSemaphore>(), kwConstruct()) \
  F(_activated, kwBoolMetaField)                                               \
  F(_insertElement, kwUnsignedLongMetaField)                                   \
  F(_removeElement, kwUnsignedLongMetaField)                                   \
  F(_data, kwObjectRefMetaField, kwRefersTo<kwRawRefList>(), kwConstruct())        \
  F(_dataLock, kwObjectRefMetaField, kwRefersTo<kwMutex>(), kwConstruct())         \
  F(_maxCapacity, kwUnsignedIntMetaField)

class kwQueue : public kwObject {
  KW_CLASS(kwQueue, kwObject, KW_FIELDS_kwQueue)
  // Bytes between words written by different sides: at least a cache line,
  // whatever the alignment of the block the queue lives in.
  static constexpr size_t kLinePad = 64;

 public:
  explicit kwQueue(kwMemoryPool* pool = nullptr) : kwObject(pool) {}
  ~kwQueue() override;

  // Refused (1) while active.
  int setCapacity(uint32_t n);
  uint32_t getCapacity() const { return _maxCapacity; }

  // Counters 0; the free-slot semaphore gets initial and maximum count
  // _maxCapacity, the element semaphore initial 0 and maximum _maxCapacity.
  void userInstantiate(bool fromFile) override;

  // Sizes the ring to the capacity, sets the semaphore counts as
  // userInstantiate does (the counters start at 0 again) and activates both
  // semaphores and the data lock. 1 when the capacity is 0 or above INT_MAX
  // or the ring, semaphores or lock cannot be had; 0 when active already.
  int activate();
  bool isActive() const { return _activated; }

  // 1 when inactive, or when the queue is full and not blocking; otherwise
  // waits for a free slot, stores and returns 0.
  int push(void* element, bool blocking);
  // 1 when inactive or out is null, or when the queue is empty and not
  // blocking; otherwise waits for an element, takes it and returns 0.
  int pop(void** out, bool blocking);

  // When active, deactivates the data lock and both semaphores (a queue must
  // not be released while a thread waits on it).
  void userRelease() override;

 private:
  // Makes the semaphores, ring and lock that are missing; 1 when one cannot
  // be had.
  int ensureParts();
  int setSemaphoreCounts();
  void deactivateParts();
  // The ring's slots: the list's, or the system-heap block.
  void** ring() const;
  // Sizes the ring to _maxCapacity; 1 when it cannot be had.
  int sizeRing();

 public:
  // Registered fields, in order.
  kwSemaphore* _queueSema = nullptr;    // free slots: initial and maximum _maxCapacity
  kwSemaphore* _elementSema = nullptr;  // stored elements: initial 0, maximum _maxCapacity
  bool _activated = false;
  // Pushers write only _insertElement and poppers only _removeElement: each
  // counter has a cache line of its own, so the words both sides read on
  // every call (the part pointers, the capacity) stay shared in both caches
  // and a hand-off moves only the lines it must.
  char _beforeInsert[kLinePad] = {};
  std::atomic<uint64_t> _insertElement{0};  // pushes so far
  char _beforeRemove[kLinePad] = {};
  std::atomic<uint64_t> _removeElement{0};  // pops so far
  char _afterRemove[kLinePad] = {};
  kwRawRefList* _data = nullptr;            // the ring, _maxCapacity entries once active
  kwMutex* _dataLock = nullptr;             // guards the ring slots
  uint32_t _maxCapacity = 0;

 private:
  void** _heapRing = nullptr;  // only while no pool exists: _heapRingCount slots
  uint32_t _heapRingCount = 0;
};

static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t) && alignof(std::atomic<uint64_t>) == alignof(uint64_t),
              "the counters are described by the unsigned 64-bit kind");

}  // namespace Core
