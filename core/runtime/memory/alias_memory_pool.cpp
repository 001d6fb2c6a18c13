/*
 * Passes each allocation, reallocation and free on to a second pool and mirrors the effect in this
 * pool's own counters. The three calls share one path: take a snapshot of the actual pool's
 * counters, call it, then add the difference. createMemory() has to bind an actual pool before
 * activate() can succeed, and deactivate() drops that binding again. contains() recognises a block
 * by the guard word behind it, and walk() uses it as a filter.
 */
#include "core/runtime/memory/alias_memory_pool.h"

#include "core/runtime/memory/pool_poisoning.h"

#include <cstring>

#include "core/runtime/threads/semaphore.h"

namespace Core {

kwAliasMemoryPool::~kwAliasMemoryPool() {
  if (_active) deactivate();
  kwObjectRelease(_actualPool);
  _actualPool = nullptr;
}

int kwAliasMemoryPool::createMemory(kwMemoryPool* actual, size_t size, unsigned alignment) {
  if (_active) return 1;
  kwObjectReplaceRef(_actualPool, actual);
  _actualPool = actual;
  // The binding above has to come first, because getMinimumAlignment() now reads the new actual
  // pool's alignment. A request for 8 over a pool aligned to 32 ends up with at least 32.
  unsigned a = alignment > getMinimumAlignment() ? alignment : getMinimumAlignment();
  if (a < kwPoolMinimumAlignment) a = kwPoolMinimumAlignment;
  _alignment = a;
  _address = actual != nullptr ? actual->_address : nullptr;
  _size = size;
  // The alias frees nothing at deactivation; the flag only marks the memory
  // as the engine's own.
  _kilnworksMemory = true;
  return 0;
}

int kwAliasMemoryPool::setMemory(void* /*address*/, size_t /*size*/) { return 1; }

unsigned kwAliasMemoryPool::getMinimumAlignment() const {
  return _actualPool != nullptr ? _actualPool->_alignment : kwPoolMinimumAlignment;
}

void kwAliasMemoryPool::takeActualLock() {
  if (_actualPool->_lock != _lock) {
    kwObjectReplaceRef(_lock, _actualPool->_lock);
    _lock = _actualPool->_lock;
  }
}

int kwAliasMemoryPool::activate() {
  if (_active || _actualPool == nullptr) return 1;
  takeActualLock();
  if (kwMemoryPool::activate() != 0) return 1;
  // These checks follow the base activation, so a refusal has to take that activation back before
  // returning 1.
  if (!_actualPool->_active || !_actualPool->_useSentinels || _actualPool->_owner != _owner) {
    undoActivation();
    return 1;
  }
  _useSentinels = supportsSentinels();
  _active = true;
  return 0;
}

int kwAliasMemoryPool::deactivate() {
  if (!_active) return 0;
  const int result = kwMemoryPool::deactivate();
  _active = false;
  _address = nullptr;
  dropLock();
  kwObjectRelease(_actualPool);
  _actualPool = nullptr;
  return result;
}

// The argument has no effect: thread safety is whatever the actual pool's lock gives, and an
// unbound alias just reports success.
int kwAliasMemoryPool::setThreadSafe(bool /*on*/) {
  if (_actualPool != nullptr) takeActualLock();
  return 0;
}

bool kwAliasMemoryPool::isRangeBased() const { return _actualPool != nullptr && _actualPool->isRangeBased(); }

size_t kwAliasMemoryPool::getAllocationSize(const void* block) const {
  return _actualPool != nullptr ? _actualPool->getAllocationSize(block) : 0;
}

// The guard word lies in the actual pool's poisoned slack (pool_poisoning.h).
KW_POOL_INTERNAL bool kwAliasMemoryPool::contains(const void* address) const {
  // The actual pool must accept the address before its size is asked for.
  if (_actualPool == nullptr || address == nullptr || !_actualPool->contains(address)) return false;
  const auto* guard = static_cast<const uint8_t*>(address) + _actualPool->getAllocationSize(address);
  // Inside a range-based pool, the guard word must lie inside its block too
  // (an address that is not a block start gives a size that means nothing).
  if (_actualPool->isRangeBased()) {
    const auto* end = static_cast<const uint8_t*>(_actualPool->_address) + _actualPool->_size;
    if (guard < address || guard + kwSentinelSize > end) return false;
  }
  // Put together byte by byte, lowest first, so the guard word may start at an unaligned address;
  // bytes 01 02 03 04 give 0x04030201.
  const uint32_t value = static_cast<uint32_t>(guard[0]) | static_cast<uint32_t>(guard[1]) << 8 |
                         static_cast<uint32_t>(guard[2]) << 16 | static_cast<uint32_t>(guard[3]) << 24;
  // The guard word is the pool index XORed with kwSentinelXor, so only the same index gives the
  // constant back. A word written for index 5 fails for alias 6.
  return (value ^ static_cast<uint32_t>(_poolIndex)) == kwSentinelXor;
}

kwAliasMemoryPool::Counters kwAliasMemoryPool::actualCounters() const {
  return {_actualPool->_totalAllocated, _actualPool->_userAllocated, _actualPool->_blocksAllocated};
}

// The size_t differences may wrap and still add up: if the actual pool falls from 100 to 60, an
// alias at 250 ends at 210. Nothing else may change the actual pool's counters between the
// snapshot and this call, or that change is booked here too.
void kwAliasMemoryPool::followActual(const Counters& before, bool raise) {
  const Counters after = actualCounters();
  _totalAllocated += after.total - before.total;
  _userAllocated += after.user - before.user;
  _blocksAllocated += after.blocks - before.blocks;
  if (raise) {
    raisePeaks();
    if (_totalAllocated > _modePeakTotalAllocated) _modePeakTotalAllocated = _totalAllocated;
  }
}

void* kwAliasMemoryPool::allocateBlock(size_t size, unsigned alignment) {
  const Counters before = actualCounters();
  void* block = _actualPool->allocateBlock(size, alignment);
  followActual(before, true);
  return block;
}

void* kwAliasMemoryPool::reallocateBlock(void* block, size_t size, unsigned alignment) {
  const Counters before = actualCounters();
  void* moved = _actualPool->reallocateBlock(block, size, alignment);
  followActual(before, true);
  return moved;
}

int kwAliasMemoryPool::freeBlock(void* block) {
  const Counters before = actualCounters();
  const int result = _actualPool->freeBlock(block);
  followActual(before, false);
  return result;
}

namespace {

struct AliasWalk {
  const kwAliasMemoryPool* alias;
  kwMemoryWalkCallback callback;
  void* user;
};

void walkAliasBlock(void* address, size_t size, bool used, void* user) {
  auto* w = static_cast<AliasWalk*>(user);
  // Testing `used` first keeps contains() from looking for a guard word in free memory.
  if (used && w->alias->contains(address)) w->callback(address, size, used, w->user);
}

}  // namespace

int kwAliasMemoryPool::walk(kwMemoryWalkCallback callback, void* user) {
  if (_actualPool == nullptr) return 1;
  AliasWalk w{this, callback, user};
  return _actualPool->walk(&walkAliasBlock, &w);
}

// This checks the whole actual pool, so damage outside the alias's blocks is reported as well.
int kwAliasMemoryPool::checkIntegrity() { return _actualPool != nullptr ? _actualPool->checkIntegrity() : 0; }

}  // namespace Core
