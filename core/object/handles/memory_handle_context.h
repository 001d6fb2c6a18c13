#pragma once

#include <atomic>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/handle_pool.h"
#include "core/object/containers/singleton.h"
#include "core/object/handles/memory_handle.h"

// kwMemoryHandleContext: the singleton that keeps every memory-handle record
// and the lock labels. Records come from one thread-safe record pool, of the
// lockable or the plain kind as chosen at start-up; labels are small numbers
// with a counter each (the graphics device keeps two, swapped every frame).
// Labels belong to one thread. `_highWaterCount` rises on whichever thread
// makes a record, from the count read under the record pool's lock.

namespace Core {

class kwSemaphore;

// The two record pools (registered typed element pools).
class kwInternalHandleMemoryPool : public kwTPool<kwInternalHandleMemory> {
  KW_CLASS_VIA(kwInternalHandleMemoryPool, kwPool, kwTPool<kwInternalHandleMemory>, KW_NO_FIELDS)
  explicit kwInternalHandleMemoryPool(kwMemoryPool* pool = nullptr) : kwTPool<kwInternalHandleMemory>(pool) {}
};
class kwInternalLockableHandleMemoryPool : public kwTPool<kwInternalLockableHandleMemory> {
  KW_CLASS_VIA(kwInternalLockableHandleMemoryPool, kwPool, kwTPool<kwInternalLockableHandleMemory>, KW_NO_FIELDS)
  explicit kwInternalLockableHandleMemoryPool(kwMemoryPool* pool = nullptr)
      : kwTPool<kwInternalLockableHandleMemory>(pool) {}
};

// Registered fields, in registration order. The references are made and
// released by set-up and tear-down, not by the fields: `_addressChangeLock`
// is a plain counted reference that set-up fills with an active semaphore
// (one constructed with the object would be inactive).
#define KW_FIELDS_kwMemoryHandleContext(F)                                               \
  F(_labels, kwObjectRefMetaField, kwRefersTo<kwUnsignedIntHandlePool>())                \
  F(_addressChangeLockCount, kwIntMetaField, kwDefault(0))                               \
  F(_addressChangeLock, kwObjectRefMetaField, kwRefersTo<kwSemaphore>())                 \
  F(_dataPool, kwObjectRefMetaField, kwRefersTo<kwInternalHandleMemoryPool>())           \
  F(_dataLockablePool, kwObjectRefMetaField, kwRefersTo<kwInternalLockableHandleMemoryPool>()) \
  F(_highWaterCount, kwUnsignedIntMetaField)

class kwMemoryHandleContext : public kwTSingleton<kwMemoryHandleContext> {
  KW_CLASS_VIA(kwMemoryHandleContext, kwSingleton, kwTSingleton<kwMemoryHandleContext>,
               KW_FIELDS_kwMemoryHandleContext)

  void userInstantiate(bool fromFile) override;
  void userRelease() override;

  kwMemoryHandle::Record* createRecord(const kwMemory& block, bool owned);
  void retainRecord(kwMemoryHandle::Record* record);
  void releaseRecord(kwMemoryHandle::Record* record);

  int allocateLabel();
  void freeLabel(int label);
  void advanceLabel(int label);
  unsigned getLabelValue(int label) const;
  int getLabelCapacity() const;

  int waitForAddressChanges(int label, bool block);
  // The end-of-frame step: a step of the movable-block pool with the flag
  // and, when that returns 0, a second step; the result of the last step.
  // No pool of this engine moves its blocks, so the step has nothing to do
  // and the result is 1.
  int endFrame(bool flag);

  bool isLockable() const { return _lockable; }
  unsigned getHighWaterCount() const {
    return std::atomic_ref<unsigned>(const_cast<unsigned&>(_highWaterCount)).load(std::memory_order_relaxed);
  }
  kwPool* getRecordPool() const;

  // Start-up values (first form: set before the context is created; they
  // join the Core start-up values).
  static inline bool _lockableMemoryHandles = true;
  static inline int _memoryHandleCapacity = 1024;

  kwUnsignedIntHandlePool* _labels;
  int _addressChangeLockCount;
  kwSemaphore* _addressChangeLock;
  kwInternalHandleMemoryPool* _dataPool;
  kwInternalLockableHandleMemoryPool* _dataLockablePool;
  unsigned _highWaterCount;

 private:
  bool _lockable;
};

}  // namespace Core
