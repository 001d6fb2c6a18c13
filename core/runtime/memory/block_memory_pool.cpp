#include "core/runtime/memory/block_memory_pool.h"

#include <cstring>
#include <new>

#include "core/runtime/memory/block_memory_descriptor_lists.h"
#include "core/runtime/memory/memory_bits.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"
#include "core/runtime/memory/pool_poisoning.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

namespace {

uint32_t recordSize(const kwBlockMemoryDescriptor& r) { return r.sizeAndDirection & kwBlockMemorySizeMask; }
bool recordTopDown(const kwBlockMemoryDescriptor& r) { return (r.sizeAndDirection & kwBlockMemoryTopDownBit) != 0; }

// A descriptor list with room for `capacity` descriptors in pool; null when
// the pool is not registered (the list could not free itself) or gives
// nothing.
template <class L>
L* createList(kwMemoryPool* pool, unsigned capacity) {
  if (pool == nullptr || pool->getPoolIndexValue() < 0) return nullptr;
  L* list = kwCreateInPool<L>(pool, pool);
  if (list != nullptr && capacity != 0 && list->setCapacity(static_cast<int>(capacity)) != 0) {
    kwObjectReleaseAndClear(list);
  }
  return list;
}

// Room for `extra` more descriptors (the lists' growth rule); false when
// the pool cannot give it.
template <class L>
bool reserve(L* list, uint32_t extra) {
  const int64_t needed = int64_t{list->getCount()} + extra;
  if (needed <= list->getCapacity()) return true;
  if (needed > INT32_MAX) return false;
  return list->grow(static_cast<int>(needed), static_cast<int>(sizeof(*list->getData()))) == 0 &&
         list->getCapacity() >= needed;
}

}  // namespace

kwBlockMemoryPool::kwBlockMemoryPool() = default;

kwBlockMemoryPool::~kwBlockMemoryPool() {
  if (_active) {
    deactivate();
  } else {
    freeOwnedBlock();
  }
  unlinkPartner();
  // A partner that still counts this pool as paired (this side deactivated
  // first) must not keep a link to a pool that is gone.
  if (_pairedWith != nullptr) {
    if (_pairedWith->_aliasedPool == this) _pairedWith->_aliasedPool = nullptr;
    if (_pairedWith->_pairedWith == this) _pairedWith->_pairedWith = nullptr;
  }
  releaseLists();
}

kwBlockMemoryPool* kwBlockMemoryPool::partner() const { return static_cast<kwBlockMemoryPool*>(_aliasedPool); }

kwMemoryPool* kwBlockMemoryPool::descriptorPool() const {
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdStatic);
  return pool != nullptr ? pool : _descriptorPool;
}

void kwBlockMemoryPool::releaseLists() {
  kwObjectReleaseAndClear(_freeList);
  kwObjectReleaseAndClear(_allocatedList);
}

void kwBlockMemoryPool::shareLists(kwBlockMemoryPool* from) {
  if (_freeList == from->_freeList && _allocatedList == from->_allocatedList) return;
  releaseLists();
  kwObjectAddRef(from->_freeList);
  kwObjectAddRef(from->_allocatedList);
  _freeList = from->_freeList;
  _allocatedList = from->_allocatedList;
}

int kwBlockMemoryPool::pairWith(kwMemoryPool* other) {
  auto* o = dynamic_cast<kwBlockMemoryPool*>(other);
  if (o == nullptr || o == this || _active || _aliasedPool != nullptr || o->_aliasedPool != nullptr) return 1;
  // A former partner that still counts either pool as paired keeps it.
  const auto stillClaimed = [](const kwBlockMemoryPool* p) {
    return p->_pairedWith != nullptr && p->_pairedWith->_aliasedPool == p;
  };
  if (stillClaimed(this) || stillClaimed(o)) return 1;
  shareLists(o);
  linkPartner(o);
  _pairedWith = o;
  o->_pairedWith = this;
  return 0;
}

int kwBlockMemoryPool::activate() {
  if (_active) return 1;
  // The memory-debug flags do not switch sentinels on for this kind: it must
  // not write into its memory unless asked to.
  const bool sentinels = _useSentinels;
  const int common = kwMemoryPool::activate();
  _useSentinels = sentinels;
  if (common != 0) return 1;

  kwBlockMemoryPool* p = partner();
  if (p != nullptr && p->_active) {
    _address = p->_address;
    _size = p->_size;
    _kilnworksMemory = false;
    shareLists(p);
  } else {
    if (_address == nullptr || _size == 0 || _size > UINT32_MAX) return 1;
    const bool shared = (_freeList != nullptr && _freeList->getRefCount() > 1) ||
                        (_allocatedList != nullptr && _allocatedList->getRefCount() > 1);
    if (shared || _freeList == nullptr || _allocatedList == nullptr) {
      releaseLists();
      kwMemoryPool* pool = descriptorPool();
      _freeList = createList<kwFreeBlockMemoryDescriptorList>(pool, _descriptorCapacity);
      _allocatedList = createList<kwBlockMemoryDescriptorList>(pool, _descriptorCapacity);
      if (_freeList == nullptr || _allocatedList == nullptr) {
        // No bookkeeping: the pool activates but every allocation fails.
        releaseLists();
        kwReportWarning("Block pool %s: no registered pool for its descriptor lists; its allocations will fail.",
                        getReportName());
      }
    }
    if (_freeList != nullptr) {
      _freeList->setCount(0);
      _allocatedList->setCount(0);
      _freeList->append({static_cast<char*>(_address), static_cast<uint32_t>(_size)});
    }
    // All of it is free; an active partner has done this already.
    kwPoolPoison(_address, _size);
  }
  _active = true;
  return 0;
}

int kwBlockMemoryPool::deactivate() {
  if (!_active) return 1;
  // Only this side lets go: the partner keeps its link (and its lists).
  const bool partnerActive = _aliasedPool != nullptr && _aliasedPool->_active;
  _aliasedPool = nullptr;
  const int result = kwMemoryPool::deactivate();
  _active = false;
  // The shared block stays as the sanitizer sees it while the partner uses it.
  if (!partnerActive) unpoisonBlock();
  freeOwnedBlock();
  return result;
}

int kwBlockMemoryPool::findRecord(const void* address) const {
  if (_allocatedList == nullptr) return -1;
  const uintptr_t a = kwAddressOf(address);
  const bool topDown = _direction == kTopDown;
  const kwBlockMemoryDescriptor* records = _allocatedList->getData();
  for (int i = 0; i < _allocatedList->getCount(); ++i) {
    const kwBlockMemoryDescriptor& r = records[i];
    if (recordTopDown(r) == topDown && a >= kwAddressOf(r.userAddress) && a < kwAddressOf(r.userAddress) + recordSize(r)) {
      return i;
    }
  }
  return -1;
}

size_t kwBlockMemoryPool::getAllocationSize(const void* block) const {
  const int i = findRecord(block);
  if (i < 0) return 0;
  return recordSize((*_allocatedList)[i]) - (_useSentinels ? kwSentinelSize : 0);
}

void* kwBlockMemoryPool::allocateBlock(size_t size, unsigned alignment) {
  if (_freeList == nullptr || _allocatedList == nullptr) return nullptr;
  const size_t guard = _useSentinels ? kwSentinelSize : 0;
  if (size > kwBlockMemorySizeMask - guard) return nullptr;
  const uint32_t need = static_cast<uint32_t>(size + guard);
  if (alignment == 0) alignment = kwPoolMinimumAlignment;
  if (!reserve(_allocatedList, 1)) return nullptr;

  kwFreeBlockMemoryDescriptor* ranges = _freeList->getData();
  const uint32_t rangeCount = static_cast<uint32_t>(_freeList->getCount());
  kwBlockMemoryDescriptor record{};
  size_t taken = 0;
  if (_direction == kBottomUp) {
    uint32_t i = 0;
    for (; i < rangeCount; ++i) {
      const uintptr_t start = kwAddressOf(ranges[i].address);
      const uintptr_t aligned = kwAlignUp(start, alignment);
      if (aligned >= start && aligned - start + need <= ranges[i].size) break;
    }
    if (i == rangeCount) return nullptr;
    kwFreeBlockMemoryDescriptor& r = ranges[i];
    char* aligned = r.address + (kwAlignUp(kwAddressOf(r.address), alignment) - kwAddressOf(r.address));
    record = {aligned, r.address, need};
    taken = static_cast<size_t>(aligned - r.address) + need;
    r.address += taken;
    r.size -= static_cast<uint32_t>(taken);
  } else {
    uint32_t i = rangeCount;
    uintptr_t aligned = 0;
    while (i-- > 0) {
      const uintptr_t start = kwAddressOf(ranges[i].address);
      const uintptr_t end = start + ranges[i].size;
      if (ranges[i].size < need) continue;
      aligned = kwAlignDown(end - need, alignment);
      if (aligned >= start) break;
    }
    if (i == UINT32_MAX) return nullptr;
    kwFreeBlockMemoryDescriptor& r = ranges[i];
    const uintptr_t end = kwAddressOf(r.address) + r.size;
    taken = end - aligned;
    char* user = r.address + (aligned - kwAddressOf(r.address));
    record = {user, user, static_cast<uint32_t>(taken) | kwBlockMemoryTopDownBit};
    r.size -= static_cast<uint32_t>(taken);
  }
  // Drop a range that was used up.
  for (uint32_t i = 0; i < rangeCount; ++i) {
    if (ranges[i].size == 0) {
      _freeList->remove(static_cast<int>(i));
      break;
    }
  }
  _allocatedList->append(record);  // room was reserved
  _totalAllocated += taken;
  _userAllocated += recordSize(record) - guard;
  ++_blocksAllocated;
  raisePeaks();
  return record.userAddress;
}

void kwBlockMemoryPool::insertFreeRange(char* start, uint32_t size) {
  kwFreeBlockMemoryDescriptor* ranges = _freeList->getData();
  const int count = _freeList->getCount();
  int lo = 0, hi = count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (ranges[mid].address < start) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const int next = lo;
  if (next > 0 && ranges[next - 1].address + ranges[next - 1].size == start) {
    kwFreeBlockMemoryDescriptor& before = ranges[next - 1];
    before.size += size;
    if (next < count && before.address + before.size == ranges[next].address) {
      before.size += ranges[next].size;
      _freeList->remove(next);
    }
  } else if (next < count && start + size == ranges[next].address) {
    ranges[next].address = start;
    ranges[next].size += size;
  } else {
    _freeList->insert(next, {start, size});  // room was reserved
  }
}

int kwBlockMemoryPool::freeBlock(void* block) {
  const int i = findRecord(block);
  if (i < 0) return 1;
  // Room for one more range first, so that a failure loses nothing.
  if (!reserve(_freeList, 1)) {
    KW_REPORT_BREAK(kwReportError("Block pool %s: no room to record the free range at %p.", getReportName(), block));
    return 1;
  }
  kwBlockMemoryDescriptor* records = _allocatedList->getData();
  const kwBlockMemoryDescriptor r = records[i];
  const int last = _allocatedList->getCount() - 1;
  records[i] = records[last];
  _allocatedList->setCount(last);
  char* end = r.userAddress + recordSize(r);
  insertFreeRange(r.rangeStart, static_cast<uint32_t>(end - r.rangeStart));
  _totalAllocated -= static_cast<size_t>(end - r.rangeStart);
  _userAllocated -= recordSize(r) - (_useSentinels ? kwSentinelSize : 0);
  --_blocksAllocated;
  return 0;
}

// The range test comes first and takes no lock: only an address inside the
// shared block needs the records, and only then does the search wait for the
// pair's lock (never for one its own thread holds).
bool kwBlockMemoryPool::contains(const void* address) const {
  if (!kwMemoryPool::contains(address)) return false;
  if (_aliasedPool == nullptr) return true;
  kwPoolLockGuard guard(_lock, kwPoolLockGuard::kSkipWhenHeld);
  return findRecord(address) >= 0;
}

int kwBlockMemoryPool::walk(kwMemoryWalkCallback callback, void* user) {
  if (callback == nullptr) return 0;
  if (_allocatedList != nullptr) {
    for (int i = 0; i < _allocatedList->getCount(); ++i) {
      const kwBlockMemoryDescriptor& r = (*_allocatedList)[i];
      callback(r.userAddress, static_cast<size_t>(r.userAddress + recordSize(r) - r.rangeStart), true, user);
    }
  }
  if (_freeList != nullptr) {
    for (int i = 0; i < _freeList->getCount(); ++i) callback((*_freeList)[i].address, (*_freeList)[i].size, false, user);
  }
  return 0;
}

}  // namespace Core
