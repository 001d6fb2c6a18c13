#pragma once

#include <cstddef>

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

namespace Core {

// Bytes of the size record at the end of every recorded-size block.
constexpr size_t kwHeapSizeRecordSize = sizeof(size_t);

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

  // Registered fields after the base fields.
  kwTlsfControl* _pool = nullptr;  // control structure at _address; null while inactive
  kwMemoryWalkCallback _heapWalkFunction = nullptr;  // the walk in progress
  void* _heapWalkUserData = nullptr;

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
};

}  // namespace Core
