#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/tlsf.h"
#include "core/object/registration/class_registration_macros.h"

// The general-purpose pool kind: one block managed by the two-level
// segregated-fit allocator of tlsf.h, whose control structure sits at the
// start of the block.
//
// Block layout in the recorded-size mode (allocate/reallocate/free):
//
//   [user bytes][guard word, when sentinels][..][size record]
//                                                ^ last word of the TLSF block
//
// The size record is one host word holding the caller's requested size; it
// is what getAllocationSize returns. Sized allocations (allocateSized /
// freeSized) store no record: the caller passes the size back.
//
// Statistics: a block costs its TLSF size plus the TLSF block overhead in
// _totalAllocated; the pool's own bookkeeping (kwTlsfOverhead) is counted in
// _totalAllocated while the pool is active.
//
// Free cache: a freed small block (TLSF size up to kwHeapCacheLargestBlock)
// is kept on a list of its exact TLSF size instead of going back into the
// TLSF lists at once, and the next word-aligned request of that TLSF size
// takes it back without a search, split or merge. A cached block is free in
// every sense the pool shows: the statistics count it as freed the moment
// it is freed, and the cache is emptied into the TLSF lists (merging as
// usual) before anything looks at the heap's blocks (walk, reportLeaks,
// deactivate), before a block grows in place, and before an allocation that
// the TLSF lists alone cannot serve is given up. The TLSF structure itself
// sees a cached block as used, so checkIntegrity stays exact too. The cache
// holds at most kwHeapCacheDepth blocks of one size and a sixteenth of the
// pool's bytes.
//
// Growth: a pool whose block was made by reserveMemory stands on address
// space reserved for kwHeapLargestPool bytes, of which only the pool's size
// is usable memory. When an allocation finds no room the pool grows in
// place at its end (at least doubling, whole pages) up to its growth limit
// (setGrowthLimit), and the allocation is tried again. _size is always the
// usable, managed size; the statistics and the walk cover the pool as it
// stands. A pool over a block from elsewhere (setMemory, createMemory) keeps
// its size.

namespace Core {

// Bytes of the size record at the end of every recorded-size block.
constexpr size_t kwHeapSizeRecordSize = sizeof(size_t);
// The free cache: TLSF sizes it keeps, and blocks per size.
constexpr size_t kwHeapCacheLargestBlock = 1024;
constexpr unsigned kwHeapCacheDepth = 32;
// The largest size a growing pool reaches (its reservation): the TLSF
// allocator's largest pool.
constexpr size_t kwHeapLargestPool = kwTlsfMaximumBlock;

#define KW_FIELDS_kwHeapMemoryPool(F) \
  F(_pool, kwRawRefMetaField)           \
  F(_heapWalkFunction, kwRawRefMetaField) \
  F(_heapWalkUserData, kwRawRefMetaField)

class kwHeapMemoryPool : public kwMemoryPool {
  KW_CLASS(kwHeapMemoryPool, kwMemoryPool, KW_FIELDS_kwHeapMemoryPool)
 public:
  kwHeapMemoryPool();
  ~kwHeapMemoryPool() override;

  int activate() override;
  int deactivate() override;
  bool isRangeBased() const override { return true; }
  unsigned getMinimumAlignment() const override { return static_cast<unsigned>(kwTlsfAlignSize); }
  void reportLeaks() override;
  size_t getAllocationSize(const void* block) const override;
  void* allocateBlock(size_t size, unsigned alignment) override;
  void* reallocateBlock(void* block, size_t size, unsigned alignment) override;
  int freeBlock(void* block) override;
  void* allocateSizedBlock(size_t size, unsigned alignment) override;
  int freeSizedBlock(void* block, size_t size) override;
  int walk(kwMemoryWalkCallback callback, void* user) override;
  int checkIntegrity() override;

  // Gives every cached free block back to the TLSF lists (see above). The
  // pool does this itself whenever it matters; callers need it only to look
  // at the TLSF structure directly.
  void flushFreeCache();

  // Before activation: reserves kwHeapLargestPool bytes of address space
  // and makes the first `size` bytes the pool's block. 1 when the pool is
  // active, already has a block, the size is out of the allocator's range
  // or the system refuses the reservation. The growth limit starts at the
  // size.
  int reserveMemory(size_t size);
  // The size the pool may grow to (at most its reservation, at least its
  // size); the limit in force is returned. Pools without a reservation
  // keep their size.
  size_t setGrowthLimit(size_t limit);
  size_t getGrowthLimit() const { return _growthLimit; }
  size_t getBudgetBytes() const override { return _growthLimit > _size ? _growthLimit : _size; }
  bool isGrowable() const { return _reservation != nullptr; }
  // Blocks and TLSF bytes the free cache holds.
  size_t getCachedBlockCount() const;
  size_t getCachedBytes() const { return _cachedBytes; }

  // Registered fields after the base fields.
  kwTlsfControl* _pool = nullptr;  // control structure at _address; null while inactive
  kwMemoryWalkCallback _heapWalkFunction = nullptr;  // the walk in progress
  void* _heapWalkUserData = nullptr;

 protected:
  // The locked plain allocate and free with this kind's operations inline
  // (one call from allocate or free to the lock's release).
  void* lockedAllocate(size_t size) override;
  void lockedFree(void* block) override;

 private:
  size_t guardBytes() const { return _useSentinels ? kwSentinelSize : 0; }
  // TLSF request for a recorded-size block of `size` user bytes; 0 when the
  // size cannot be held.
  size_t recordedRequest(size_t size) const {
    if (size > kwTlsfMaximumBlock) return 0;
    const size_t n = size + guardBytes() + kwHeapSizeRecordSize;
    return (n + kwTlsfAlignSize - 1) & ~(kwTlsfAlignSize - 1);
  }
  static size_t* sizeRecord(void* block) {
    // The last word of the TLSF block; block sizes are whole words, so the
    // record is word-aligned.
    return reinterpret_cast<size_t*>(static_cast<char*>(block) + tlsf_block_size(block) - kwHeapSizeRecordSize);
  }
  // Statistics of a new block (user bytes, TLSF bytes with the block
  // overhead) and of a freed one; the rules of updateStatistics, inline.
  void countAllocation(size_t user, size_t total) {
    _userAllocated += user;
    _totalAllocated += total;
    ++_blocksAllocated;
    if (_blocksAllocated > _peakBlocksAllocated) _peakBlocksAllocated = _blocksAllocated;
    if (_userAllocated > _peakUserAllocated) _peakUserAllocated = _userAllocated;
    if (_totalAllocated > _peakTotalAllocated) _peakTotalAllocated = _totalAllocated;
  }
  void countFree(size_t user, size_t total) {
    _userAllocated -= user;
    _totalAllocated -= total;
    --_blocksAllocated;
  }

  // The free cache, one list per TLSF block size (index size / word); the
  // link sits in the block's first word.
  struct CachedBlock {
    CachedBlock* next;
  };
  struct CacheList {
    CachedBlock* head;
    size_t count;
  };
  static constexpr unsigned kCacheLists = kwHeapCacheLargestBlock / kwTlsfAlignSize + 1;
  // The TLSF size a word-aligned request of n bytes (already rounded to a
  // word) takes from a fresh split.
  static size_t tlsfRequest(size_t n) { return n < kwTlsfMinimumBlock ? kwTlsfMinimumBlock : n; }
  // A block of exactly `n` TLSF bytes from the cache, or null.
  KW_POOL_INTERNAL void* takeCached(size_t n) {
    if (n > kwHeapCacheLargestBlock) return nullptr;
    CacheList& list = _cacheLists[n / kwTlsfAlignSize];
    CachedBlock* block = list.head;
    if (block == nullptr) return nullptr;
    list.head = block->next;
    --list.count;
    _cachedBytes -= n;
    return block;
  }
  // Frees a block of `n` TLSF bytes: into the cache when there is room,
  // else to the TLSF lists.
  KW_POOL_INTERNAL void releaseBlock(void* block, size_t n) {
    if (n <= kwHeapCacheLargestBlock) {
      CacheList& list = _cacheLists[n / kwTlsfAlignSize];
      if (list.count < kwHeapCacheDepth && _cachedBytes + n <= _cacheLimit) {
        auto* cached = static_cast<CachedBlock*>(block);
        cached->next = list.head;
        list.head = cached;
        ++list.count;
        _cachedBytes += n;
        return;
      }
    }
    tlsf_free(_pool, block);
  }
  void* allocateRecorded(size_t size, unsigned alignment);
  // reallocateBlock of a live block (out of line: allocations pass by).
  __attribute__((noinline)) void* resizeBlock(void* block, size_t size, unsigned alignment);
  // tlsf_memalign, emptying the cache and trying again when the lists alone
  // have no room.
  void* tlsfAllocate(size_t alignment, size_t n);

  // Grows the pool so that a request of `needed` TLSF bytes (with its
  // alignment slack) fits; false when the limit or the system says no.
  __attribute__((noinline)) bool grow(size_t needed);
  // Gives the reservation back (the pool inactive).
  void releaseReservation();

  size_t _cachedBytes = 0;
  size_t _cacheLimit = 0;
  void* _reservation = nullptr;  // the reserved address space, or null
  size_t _committedBytes = 0;    // of it usable (whole pages from its start)
  size_t _growthLimit = 0;  // a sixteenth of the pool's block, set at activation
  CacheList _cacheLists[kCacheLists] = {};
};

}  // namespace Core
