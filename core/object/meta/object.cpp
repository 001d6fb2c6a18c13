#include "core/object/meta/object.h"

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

namespace {
std::atomic<bool> gObjectSystemActive{false};
}  // namespace

bool kwIsObjectSystemActive() { return gObjectSystemActive.load(std::memory_order_acquire); }
void kwSetObjectSystemActive(bool active) { gObjectSystemActive.store(active, std::memory_order_release); }

kwObject::kwObject(kwMemoryPool* pool) {
  uint32_t index = 0;
  if (pool != nullptr && pool->getPoolIndexValue() >= 0 &&
      static_cast<uint32_t>(pool->getPoolIndexValue()) < kwObjectPoolIndexLimit) {
    index = static_cast<uint32_t>(pool->getPoolIndexValue());
  }
  _countWord.store(1u | (index << kwObjectPoolIndexShift), std::memory_order_relaxed);
}

void kwObject::setPoolIndexBits(uint32_t poolIndex) {
  uint32_t word = _countWord.load(std::memory_order_relaxed);
  uint32_t wanted;
  do {
    wanted = (word & ((1u << kwObjectPoolIndexShift) - 1)) | ((poolIndex & 0x3FFu) << kwObjectPoolIndexShift);
  } while (!_countWord.compare_exchange_weak(word, wanted, std::memory_order_relaxed));
}

kwMemoryPool* kwObject::getMemoryPool() const { return kwGetPoolByIndex(static_cast<int>(getPoolIndex())); }

void kwObject::release() {
  const uint32_t before = _countWord.fetch_sub(1, std::memory_order_acq_rel);
  if ((before & kwObjectCountMask) == 1) {
    destroy();
  }
  // The handle path (an object whose handle holds the last other reference)
  // is taken by the handle manager once it exists.
}

void kwObject::destroy() {
  userRelease();
  const bool notPooled = isNotPooled();
  kwMemoryPool* pool = notPooled ? nullptr : getMemoryPool();
  this->~kwObject();
  if (pool != nullptr) {
    pool->freeSized(this, 0);
  }
}

void kwObjectAddRef(kwObject* object) {
  if (object != nullptr) object->addRefInternal();
}
void kwObjectAddRefNonNull(kwObject* object) { object->addRefInternal(); }
void kwObjectRelease(kwObject* object) {
  if (object != nullptr) object->release();
}
void kwObjectReleaseNonNull(kwObject* object) { object->release(); }
void kwObjectReplaceRef(kwObject* oldObject, kwObject* newObject) {
  if (newObject != nullptr) newObject->addRefInternal();
  if (oldObject != nullptr) oldObject->release();
}

}  // namespace Core
