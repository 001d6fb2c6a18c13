/*
 * Keeps the shared store behind memory handles: a pool of counted records and a pool of numbered
 * labels with a counter each. Set-up picks the kind of record, and record creation, release and
 * locking all go by that choice. A record starts with one reference, gains and loses them
 * atomically, and returns to the pool with the last one.
 */
#include "core/object/handles/memory_handle_context.h"

#include <algorithm>
#include <atomic>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

KW_REGISTER_CLASS(kwMemoryHandleContext, KW_FIELDS_kwMemoryHandleContext)
KW_REGISTER_CLASS(kwInternalHandleMemoryPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwInternalLockableHandleMemoryPool, KW_NO_FIELDS)

namespace {

constexpr int kInitialLabels = 10;

template <class T>
void releaseField(T*& field) {
  T* object = field;
  field = nullptr;
  kwObjectRelease(object);
}

template <class P>
void provideStorage(P* pool, int capacity) {
  if (pool == nullptr || capacity <= 0) return;
  if (pool->_capacity == 0) {
    pool->setCapacity(capacity);
  } else if (pool->_capacity < static_cast<unsigned>(capacity)) {
    // Grows by the difference: a pool of 256 asked for 1024 gets 768 more. A larger pool keeps its
    // size.
    pool->grow(pool->_elementSize, pool->_elementAlignment, capacity - static_cast<int>(pool->_capacity));
  }
  pool->setThreadSafe(true);
}

}  // namespace

// Releases what an earlier run left before making it anew. Handles have to be gone by then:
// releaseRecord() returns an element to the pool in place now, not to the one it came from.
void kwMemoryHandleContext::userInstantiate(bool fromFile) {
  kwTSingleton<kwMemoryHandleContext>::userInstantiate(fromFile);
  kwMemoryPool* pool = getMemoryPool();

  if (_addressChangeLock != nullptr) {
    _addressChangeLock->deactivate();
    releaseField(_addressChangeLock);
  }
  _addressChangeLock = kwSemaphore::create(pool, 1, 1);

  // Copied here because asLockable() casts by this value; a later change of the static must not
  // alter how existing records are read.
  _lockable = _lockableMemoryHandles;
  if (_lockable) {
    releaseField(_dataLockablePool);
    _dataLockablePool = kwCreateInPool<kwInternalLockableHandleMemoryPool>(pool, pool);
    provideStorage(_dataLockablePool, _memoryHandleCapacity);
  } else {
    releaseField(_dataPool);
    _dataPool = kwCreateInPool<kwInternalHandleMemoryPool>(pool, pool);
    provideStorage(_dataPool, _memoryHandleCapacity);
  }

  releaseField(_labels);
  _labels = kwCreateInPool<kwUnsignedIntHandlePool>(pool, pool);
  if (_labels != nullptr) _labels->setCapacity(kInitialLabels);
}

// Afterwards getRecordPool() gives null, so createRecord() makes no more records.
void kwMemoryHandleContext::userRelease() {
  kwTSingleton<kwMemoryHandleContext>::userRelease();
  releaseField(_labels);
  releaseField(_dataPool);
  releaseField(_dataLockablePool);
  if (_addressChangeLock != nullptr) _addressChangeLock->deactivate();
  releaseField(_addressChangeLock);
}

kwPool* kwMemoryHandleContext::getRecordPool() const {
  return _lockable ? static_cast<kwPool*>(_dataLockablePool) : static_cast<kwPool*>(_dataPool);
}

kwMemoryHandle::Record* kwMemoryHandleContext::createRecord(const kwMemory& block, bool owned) {
  kwPool* pool = getRecordPool();
  if (pool == nullptr) return nullptr;
  unsigned inUse = 0;
  auto* record =
      static_cast<kwMemoryHandle::Record*>(pool->allocateElement(pool->_elementSize, pool->_elementAlignment, &inUse));
  if (record == nullptr) return nullptr;  // the memory pool has reported it
  // Records are made on any thread: the count was read under the pool's
  // lock, and the mark only ever rises.
  std::atomic_ref<unsigned> mark(_highWaterCount);
  unsigned seen = mark.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, and the loop ends once another thread has stored as much or
  // more: with 7 in place, a thread holding 6 writes nothing.
  while (seen < inUse && !mark.compare_exchange_weak(seen, inUse, std::memory_order_relaxed)) {
  }

  const uint32_t code = block.getAlignmentCode() << kwMemoryAlignmentShift;
  const uint32_t ownedBit = owned ? kwMemoryHandleOwnedBit : 0;
  // Elements may be reused, so every word is set. The size stays 0 until the data pointer is in
  // place; a reader who sees the final size word also sees the data.
  record->_data.store(nullptr, std::memory_order_release);
  record->_sizeWord.store(code | ownedBit, std::memory_order_release);
  record->_countWord.store(1, std::memory_order_release);
  if (_lockable) {
    auto* lockable = static_cast<kwInternalLockableHandleMemory*>(record);
    lockable->_pinned.store(nullptr, std::memory_order_release);
    lockable->_labelWord.store(0, std::memory_order_release);
  }
  record->_data.store(block.getData(), std::memory_order_release);
  const uint32_t size = block.hasData() ? static_cast<uint32_t>(block.getSize()) : 0;
  record->_sizeWord.store(code | size | ownedBit, std::memory_order_release);
  return record;
}

void kwMemoryHandleContext::retainRecord(kwMemoryHandle::Record* record) {
  if (record != nullptr) record->_countWord.fetch_add(1, std::memory_order_relaxed);
}

void kwMemoryHandleContext::releaseRecord(kwMemoryHandle::Record* record) {
  if (record == nullptr) return;
  const uint32_t before = record->_countWord.fetch_sub(1, std::memory_order_acq_rel);
  // Only the reference bits count: 0x00080001 is the last reference though a labelled lock count
  // remains.
  if ((before & kwMemoryHandleRefMask) != 1) return;
  record->freeOwnedData();
  kwPool* pool = getRecordPool();
  if (pool == nullptr) return;
  auto* element = reinterpret_cast<unsigned char*>(record);
  if (pool->_resetMode) pool->resetElement(element);
  pool->deallocateElement(element, pool->_elementSize);
}

int kwMemoryHandleContext::allocateLabel() {
  if (_labels == nullptr) return -1;
  if (_labels->_freeHandle == kwHandlePoolEnd) {
    const int capacity = _labels->getCapacity();
    // Doubles up to 1024, then adds 1024: 10 becomes 20, 2000 becomes 3024, and 0 becomes 4.
    const int grown = std::max(4, std::min(2 * capacity, capacity + 1024));
    if (_labels->setCapacity(grown) != 0) return -1;
  }
  const int label = _labels->takeHandle();
  if (label >= 0) (*_labels)[label] = 0;
  return label;
}

void kwMemoryHandleContext::freeLabel(int label) {
  if (_labels == nullptr || label < 0 || label >= _labels->getCapacity()) return;
  if (_labels->isInUse(label)) _labels->giveHandle(label);
}

// Locks store the low 16 bits of the counter, so 65536 steps bring the same stored value round
// again.
void kwMemoryHandleContext::advanceLabel(int label) {
  if (_labels == nullptr || label < 0 || label >= _labels->getCapacity()) return;
  (*_labels)[label] += 1;
}

unsigned kwMemoryHandleContext::getLabelValue(int label) const {
  if (_labels == nullptr || label < 0 || label >= _labels->getCapacity()) return 0;
  return (*_labels)[label];
}

int kwMemoryHandleContext::getLabelCapacity() const { return _labels != nullptr ? _labels->getCapacity() : 0; }

int kwMemoryHandleContext::endFrame(bool /*flag*/) { return 1; }

int kwMemoryHandleContext::waitForAddressChanges(int /*label*/, bool block) {
  if (_addressChangeLock == nullptr) return Keel::kFailure;
  // Passes through the semaphore without keeping it: after a result of 0 the caller holds nothing.
  // Any other result comes from the wait itself, and there is nothing to give back.
  const int result = _addressChangeLock->wait(block);
  if (result == 0) _addressChangeLock->release();
  return result;
}

}  // namespace Core
