/*
 * Ties two pools to one memory range and one lock, and reallocates by moving. linkPartner joins
 * the two sides, setThreadSafe passes a changed lock on to the partner, and unlinkPartner undoes
 * the links.
 */
#include "core/runtime/memory/bidirectional_memory_pool.h"

#include "core/runtime/memory/pool_poisoning.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

int kwBidirectionalMemoryPool::setThreadSafe(bool on) {
  const int result = kwMemoryPool::setThreadSafe(on);
  if (_aliasedPool != nullptr && _aliasedPool->_lock != _lock) {
    kwObjectReplaceRef(_aliasedPool->_lock, _lock);
    _aliasedPool->_lock = _lock;
  }
  return result;
}

void kwBidirectionalMemoryPool::linkPartner(kwBidirectionalMemoryPool* other) {
  setMemory(other->_address, other->_size);
  if (_lock != other->_lock) {
    kwObjectReplaceRef(_lock, other->_lock);
    _lock = other->_lock;
  }
  _aliasedPool = other;
  other->_aliasedPool = this;
}

void kwBidirectionalMemoryPool::unlinkPartner() {
  if (_aliasedPool != nullptr && _aliasedPool->_aliasedPool == this) _aliasedPool->_aliasedPool = nullptr;
  _aliasedPool = nullptr;
}

void* kwBidirectionalMemoryPool::reallocateBlock(void* block, size_t size, unsigned alignment) {
  if (block == nullptr) return allocateBlock(size, alignment);
  void* moved = allocateBlock(size, alignment);
  // On failure the old block stays allocated with its contents, so the caller still owns it.
  // Otherwise its size must be read before freeBlock: growing 100 to 160 copies 100 bytes,
  // shrinking to 40 copies 40.
  if (moved == nullptr) return nullptr;
  const size_t old = getAllocationSize(block);
  // The new block is still poisoned: allocateCommon opens it afterwards.
  kwPoolCopy(moved, block, old < size ? old : size);
  freeBlock(block);
  return moved;
}

}  // namespace Core
