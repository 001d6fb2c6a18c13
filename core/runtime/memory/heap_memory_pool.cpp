#include "core/runtime/memory/heap_memory_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "core/runtime/memory/pool_lock.h"
#include "core/runtime/memory/pool_poisoning.h"
#include "core/runtime/text/report.h"

#if KW_POOL_POISONING
#include <sanitizer/lsan_interface.h>
#endif

namespace Core {

kwHeapMemoryPool::kwHeapMemoryPool() = default;

kwHeapMemoryPool::~kwHeapMemoryPool() {
  if (_active) {
    deactivate();
  } else {
    freeOwnedBlock();
    releaseReservation();
  }
}

namespace {

size_t pageSize() {
  static const size_t size = [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<size_t>(page) : size_t{4096};
  }();
  return size;
}

size_t roundToPages(size_t bytes) {
  const size_t page = pageSize();
  return (bytes + page - 1) / page * page;
}

// The leak checker of the address build looks for pointers in the program's
// own heap, stacks and globals, not in pages the pool maps itself: objects
// of the C++ heap that only the pool's blocks point at (a storage device
// held by the file context, say) would read as leaked at exit. The whole
// reservation is a root while it is mapped; the checker reads only its
// accessible pages.
void watchForLeaks(void* reservation) {
#if KW_POOL_POISONING
  __lsan_register_root_region(reservation, kwHeapLargestPool);
#else
  (void)reservation;
#endif
}

void stopWatchingForLeaks(void* reservation) {
#if KW_POOL_POISONING
  __lsan_unregister_root_region(reservation, kwHeapLargestPool);
#else
  (void)reservation;
#endif
}

}  // namespace

int kwHeapMemoryPool::reserveMemory(size_t size) {
  if (_active || _address != nullptr || _reservation != nullptr) return 1;
  if (size < kwTlsfMinimumPoolBytes || size > kwHeapLargestPool) return 1;
  void* reservation = ::mmap(nullptr, kwHeapLargestPool, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reservation == MAP_FAILED) return 1;
  const size_t committed = roundToPages(size);
  if (::mprotect(reservation, committed, PROT_READ | PROT_WRITE) != 0) {
    ::munmap(reservation, kwHeapLargestPool);
    return 1;
  }
  watchForLeaks(reservation);
  _reservation = reservation;
  _committedBytes = committed;
  _address = reservation;
  _size = size;
  _growthLimit = size;
  _kilnworksMemory = false;
  return 0;
}

size_t kwHeapMemoryPool::setGrowthLimit(size_t limit) {
  if (_reservation == nullptr) return _size;
  if (limit > kwHeapLargestPool) limit = kwHeapLargestPool;
  _growthLimit = limit > _size ? limit : _size;
  return _growthLimit;
}

void kwHeapMemoryPool::releaseReservation() {
  if (_reservation == nullptr) return;
  stopWatchingForLeaks(_reservation);
  ::munmap(_reservation, kwHeapLargestPool);
  _reservation = nullptr;
  _committedBytes = 0;
  _growthLimit = 0;
  _address = nullptr;
  _size = 0;
}

bool kwHeapMemoryPool::grow(size_t needed) {
  if (_pool == nullptr || _reservation == nullptr || _size >= _growthLimit) return false;
  // The request, a leading gap, a block header and the smallest block after
  // it: the free block at the end may be all the pool has.
  const size_t least = _size + needed + kwTlsfGapMinimum + 2 * kwTlsfBlockOverhead + kwTlsfMinimumBlock;
  size_t target = roundToPages(_size * 2 > least ? _size * 2 : least);
  if (target > _growthLimit) target = _growthLimit;
  if (target < least) return false;
  const size_t committed = roundToPages(target);
  if (committed > _committedBytes) {
    auto* start = static_cast<char*>(_reservation) + _committedBytes;
    if (::mprotect(start, committed - _committedBytes, PROT_READ | PROT_WRITE) != 0) return false;
    _committedBytes = committed;
  }
  if (tlsf_extend(_pool, target) != 0) return false;
  // The new bytes are free memory and the moved sentinel: the caller's
  // allocation unpoisons what it hands out.
  kwPoolPoison(static_cast<char*>(_address) + _size, target - _size);
  _size = target;
  _cacheLimit = _size / 16;
  return true;
}

int kwHeapMemoryPool::activate() {
  if (kwMemoryPool::activate() != 0) return 1;
  _pool = tlsf_create(_address, _size);
  if (_pool == nullptr) return 1;
  _cacheLimit = _size / 16;
  // The control structure, the block headers and all free memory.
  kwPoolPoison(_address, _size);
  _totalAllocated += kwTlsfOverhead;
  raisePeaks();
  _active = true;
  return 0;
}

int kwHeapMemoryPool::deactivate() {
  if (!_active) return 1;
  // The common part reports leaks and runs the integrity check; the pool is
  // taken down whatever it finds, so that it never stays half-registered.
  flushFreeCache();
  const int result = kwMemoryPool::deactivate();
  _active = false;
  tlsf_destroy(_pool);
  _totalAllocated -= kwTlsfOverhead;
  _pool = nullptr;
  unpoisonBlock();
  freeOwnedBlock();
  releaseReservation();
  return result;
}

KW_POOL_INTERNAL size_t kwHeapMemoryPool::getAllocationSize(const void* block) const {
  return block != nullptr ? *sizeRecord(const_cast<void*>(block)) : 0;
}

// A flush may run after the heap was found damaged (deactivation reports
// and frees whatever it can): a cached block goes back to the TLSF lists
// only while its link and header still read as the cache left them; the
// rest of a damaged list stays where it is, used.
KW_POOL_INTERNAL void kwHeapMemoryPool::flushFreeCache() {
  if (_cachedBytes == 0) return;
  const auto* start = static_cast<const char*>(_address);
  const auto* end = start + _size;
  for (size_t index = 0; index < kCacheLists; ++index) {
    const size_t size = index * kwTlsfAlignSize;
    CachedBlock* block = _cacheLists[index].head;
    while (block != nullptr) {
      const auto* at = reinterpret_cast<const char*>(block);
      if (at < start + sizeof(kwTlsfControl) || at + size > end ||
          reinterpret_cast<uintptr_t>(at) % kwTlsfAlignSize != 0) {
        break;
      }
      const size_t sizeWord = *reinterpret_cast<const size_t*>(at - kwTlsfBlockOverhead);
      if ((sizeWord & ~size_t(3)) != size || (sizeWord & 1) != 0) break;
      CachedBlock* next = block->next;
      tlsf_free(_pool, block);
      block = next;
    }
    _cacheLists[index] = CacheList{nullptr, 0};
  }
  _cachedBytes = 0;
}

size_t kwHeapMemoryPool::getCachedBlockCount() const {
  size_t count = 0;
  for (const CacheList& list : _cacheLists) count += list.count;
  return count;
}

KW_POOL_INTERNAL void* kwHeapMemoryPool::tlsfAllocate(size_t alignment, size_t n) {
  void* block = tlsf_memalign(_pool, alignment, n);
  if (block == nullptr && _cachedBytes != 0) {
    flushFreeCache();
    block = tlsf_memalign(_pool, alignment, n);
  }
  if (block == nullptr && _size < _growthLimit && grow(n + alignment)) block = tlsf_memalign(_pool, alignment, n);
  return block;
}

KW_POOL_INTERNAL void* kwHeapMemoryPool::allocateBlock(size_t size, unsigned alignment) {
  return allocateRecorded(size, alignment);
}

// Every recorded-size allocation, inline in allocateBlock and reallocateBlock.
KW_POOL_INTERNAL inline __attribute__((always_inline)) void* kwHeapMemoryPool::allocateRecorded(size_t size,
                                                                                               unsigned alignment) {
  const size_t n = recordedRequest(size);
  if (n == 0) return nullptr;
  size_t blockSize = tlsfRequest(n);
  void* block = alignment <= kwTlsfAlignSize ? takeCached(blockSize) : nullptr;
  if (block == nullptr) {
    block = tlsfAllocate(alignment, n);
    if (block == nullptr) return nullptr;
    blockSize = tlsf_block_size(block);
  }
  *reinterpret_cast<size_t*>(static_cast<char*>(block) + blockSize - kwHeapSizeRecordSize) = size;
  countAllocation(size, blockSize + kwTlsfBlockOverhead);
  return block;
}

KW_POOL_INTERNAL void* kwHeapMemoryPool::reallocateBlock(void* block, size_t size, unsigned alignment) {
  // Every recorded-size allocation arrives here: call our own allocateBlock
  // directly (no second virtual dispatch).
  if (block == nullptr) return allocateRecorded(size, alignment);
  return resizeBlock(block, size, alignment);
}

KW_POOL_INTERNAL void* kwHeapMemoryPool::resizeBlock(void* block, size_t size, unsigned alignment) {
  const size_t n = recordedRequest(size);
  if (n == 0) return nullptr;
  const size_t oldUser = *sizeRecord(block);
  const size_t oldBlockSize = tlsf_block_size(block);
  const size_t oldTotal = oldBlockSize + kwTlsfBlockOverhead;
  void* moved;
  if (alignment > kwTlsfAlignSize) {
    // tlsf_realloc knows only word alignment: move to a fresh aligned block.
    moved = tlsfAllocate(alignment, n);
    if (moved == nullptr) return nullptr;
    kwPoolCopy(moved, block, oldUser < size ? oldUser : size);
    releaseBlock(block, oldBlockSize);
  } else {
    // A block grows in place into a free neighbour: cached neighbours must
    // be free in the TLSF lists first.
    if (n > oldBlockSize) flushFreeCache();
    moved = tlsf_realloc(_pool, block, n);
    if (moved == nullptr && _size < _growthLimit && grow(n)) moved = tlsf_realloc(_pool, block, n);
    if (moved == nullptr) return nullptr;
  }
  *sizeRecord(moved) = size;
  updateStatistics(size, oldUser, tlsf_block_size(moved) + kwTlsfBlockOverhead, oldTotal);
  return moved;
}

KW_POOL_INTERNAL int kwHeapMemoryPool::freeBlock(void* block) {
  if (block == nullptr) return 1;
  const size_t blockSize = tlsf_block_size(block);
  countFree(*reinterpret_cast<size_t*>(static_cast<char*>(block) + blockSize - kwHeapSizeRecordSize),
            blockSize + kwTlsfBlockOverhead);
  releaseBlock(block, blockSize);
  return 0;
}

// The base's locked plain path, spelled out for this kind: allocateRecorded
// and freeBlock are inline here, where the base reaches them through a
// second, virtual call.
KW_POOL_INTERNAL void* kwHeapMemoryPool::lockedAllocate(size_t size) {
  kwSemaphore* lock = _lock;
  const bool recorded = kwPoolHeldLock::take(lock);
  ++_ordinal;
  const unsigned alignment = _alignment;
  void* block = nullptr;
  if (alignment != 0 && (alignment & (alignment - 1)) == 0) {
    block = allocateRecorded(size, alignment);
    if (block == nullptr) reportFailure(size);
  }
  kwPoolHeldLock::drop(lock, recorded);
  return block;
}

KW_POOL_INTERNAL void kwHeapMemoryPool::lockedFree(void* block) {
  kwSemaphore* lock = _lock;
  const bool recorded = kwPoolHeldLock::take(lock);
  kwHeapMemoryPool::freeBlock(block);
  kwPoolHeldLock::drop(lock, recorded);
}

KW_POOL_INTERNAL void* kwHeapMemoryPool::allocateSizedBlock(size_t size, unsigned alignment) {
  if (size > kwTlsfMaximumBlock) return nullptr;
  const size_t n = size + guardBytes();
  if (n != 0 && alignment <= kwTlsfAlignSize) {
    const size_t blockSize = tlsfRequest((n + kwTlsfAlignSize - 1) & ~(kwTlsfAlignSize - 1));
    if (void* block = takeCached(blockSize)) {
      countAllocation(size, blockSize + kwTlsfBlockOverhead);
      return block;
    }
  }
  void* block = tlsfAllocate(alignment, n);
  if (block == nullptr) return nullptr;
  countAllocation(size, tlsf_block_size(block) + kwTlsfBlockOverhead);
  return block;
}

KW_POOL_INTERNAL int kwHeapMemoryPool::freeSizedBlock(void* block, size_t size) {
  if (block == nullptr) return 1;
  const size_t blockSize = tlsf_block_size(block);
  countFree(size, blockSize + kwTlsfBlockOverhead);
  releaseBlock(block, blockSize);
  return 0;
}

int kwHeapMemoryPool::walk(kwMemoryWalkCallback callback, void* user) {
  if (_pool == nullptr) return 0;
  {
    // Only around the flush: the callbacks may allocate from this pool.
    kwPoolLockGuard guard(_lock, kwPoolLockGuard::kSkipWhenHeld);
    flushFreeCache();
  }
  _heapWalkFunction = callback;
  _heapWalkUserData = user;
  tlsf_walk_heap(
      _pool,
      [](void* pointer, size_t size, int used, void* self) {
        auto* pool = static_cast<kwHeapMemoryPool*>(self);
        if (pool->_heapWalkFunction != nullptr) {
          pool->_heapWalkFunction(pointer, size, used != 0, pool->_heapWalkUserData);
        }
      },
      this);
  return 0;
}

void kwHeapMemoryPool::reportLeaks() {
  if (_pool == nullptr) return;
  {
    // Only around the flush: the callbacks may allocate from this pool.
    kwPoolLockGuard guard(_lock, kwPoolLockGuard::kSkipWhenHeld);
    flushFreeCache();
  }
  tlsf_walk_heap(
      _pool,
      [](void* pointer, size_t size, int used, void*) {
        if (used != 0) {
          KW_REPORT_BREAK(kwReportNotice("*** %p [%d bytes] still allocated", pointer, static_cast<int>(size)));
        }
      },
      nullptr);
}

int kwHeapMemoryPool::checkIntegrity() {
  if (_pool == nullptr) return 0;
  return tlsf_check(_pool) < 0 ? 1 : 0;
}

}  // namespace Core
