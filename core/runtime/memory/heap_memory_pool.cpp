#include "core/runtime/memory/heap_memory_pool.h"

#include <cstring>

#include "core/runtime/memory/pool_poisoning.h"
#include "core/runtime/text/report.h"

namespace Core {

kwHeapMemoryPool::kwHeapMemoryPool() = default;

kwHeapMemoryPool::~kwHeapMemoryPool() {
  if (_active) {
    deactivate();
  } else {
    freeOwnedBlock();
  }
}

int kwHeapMemoryPool::activate() {
  if (kwMemoryPool::activate() != 0) return 1;
  _pool = tlsf_create(_address, _size);
  if (_pool == nullptr) return 1;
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
  const int result = kwMemoryPool::deactivate();
  _active = false;
  tlsf_destroy(_pool);
  _totalAllocated -= kwTlsfOverhead;
  _pool = nullptr;
  unpoisonBlock();
  freeOwnedBlock();
  return result;
}

KW_POOL_INTERNAL size_t kwHeapMemoryPool::getAllocationSize(const void* block) const {
  return block != nullptr ? *sizeRecord(const_cast<void*>(block)) : 0;
}

KW_POOL_INTERNAL void* kwHeapMemoryPool::allocateBlock(size_t size, unsigned alignment) {
  const size_t n = recordedRequest(size);
  if (n == 0) return nullptr;
  void* block = tlsf_memalign(_pool, alignment, n);
  if (block == nullptr) return nullptr;
  const size_t blockSize = tlsf_block_size(block);
  *reinterpret_cast<size_t*>(static_cast<char*>(block) + blockSize - kwHeapSizeRecordSize) = size;
  countAllocation(size, blockSize + kwTlsfBlockOverhead);
  return block;
}

KW_POOL_INTERNAL void* kwHeapMemoryPool::reallocateBlock(void* block, size_t size, unsigned alignment) {
  // Every recorded-size allocation arrives here: call our own allocateBlock
  // directly (no second virtual dispatch).
  if (block == nullptr) return kwHeapMemoryPool::allocateBlock(size, alignment);
  const size_t n = recordedRequest(size);
  if (n == 0) return nullptr;
  const size_t oldUser = *sizeRecord(block);
  const size_t oldTotal = tlsf_block_size(block) + kwTlsfBlockOverhead;
  void* moved;
  if (alignment > kwTlsfAlignSize) {
    // tlsf_realloc knows only word alignment: move to a fresh aligned block.
    moved = tlsf_memalign(_pool, alignment, n);
    if (moved == nullptr) return nullptr;
    kwPoolCopy(moved, block, oldUser < size ? oldUser : size);
    tlsf_free(_pool, block);
  } else {
    moved = tlsf_realloc(_pool, block, n);
    if (moved == nullptr) return nullptr;
  }
  *sizeRecord(moved) = size;
  updateStatistics(size, oldUser, tlsf_block_size(moved) + kwTlsfBlockOverhead, oldTotal);
  return moved;
}

KW_POOL_INTERNAL int kwHeapMemoryPool::freeBlock(void* block) {
  if (block == nullptr) return 1;
  countFree(*sizeRecord(block), tlsf_block_size(block) + kwTlsfBlockOverhead);
  tlsf_free(_pool, block);
  return 0;
}

KW_POOL_INTERNAL void* kwHeapMemoryPool::allocateSizedBlock(size_t size, unsigned alignment) {
  if (size > kwTlsfMaximumBlock) return nullptr;
  void* block = tlsf_memalign(_pool, alignment, size + guardBytes());
  if (block == nullptr) return nullptr;
  countAllocation(size, tlsf_block_size(block) + kwTlsfBlockOverhead);
  return block;
}

KW_POOL_INTERNAL int kwHeapMemoryPool::freeSizedBlock(void* block, size_t size) {
  if (block == nullptr) return 1;
  countFree(size, tlsf_block_size(block) + kwTlsfBlockOverhead);
  tlsf_free(_pool, block);
  return 0;
}

int kwHeapMemoryPool::walk(kwMemoryWalkCallback callback, void* user) {
  if (_pool == nullptr) return 0;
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
