#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/memory/memory_pool.h"
#include "core/object/registration/class_registration_macros.h"

// Pools with bins: up to kwMaxMemoryBins fixed-size slabs carved from the
// pool's own memory at activation. A request of a bin's exact element size
// (plus the guard word when sentinels are on) is served from that bin before
// the kind's own allocator sees it; with _bestFit, the smallest bin with
// larger elements serves a request that no bin fits exactly.
//
// A bin's storage is one block of elementCount * stride bytes taken through
// the pool's own allocate (stride = element size rounded up to _alignment).
// Free elements are linked through their first word (a host pointer). The
// storage counts only in _totalAllocated: creating and destroying the bins
// leaves the block and user statistics as they were.

namespace Core {

constexpr int kwMaxMemoryBins = 20;

struct kwMemoryBin {
  void* storage = nullptr;          // elementCount * stride bytes, null while the bins are down
  void* freeHead = nullptr;         // first free element; each links to the next through its first word
  uint32_t elementSize = 0;         // requests of exactly this size (guard included) go here
  uint32_t elementCount = 0;
  uint32_t allocatedCount = 0;
  uint32_t peakAllocatedCount = 0;
  uint32_t failedRequests = 0;      // requests that found the bin empty
};

// The bins are registered as an array of bin records (kwMemoryBin's host
// size and alignment).
#define KW_FIELDS_kwBinMemoryPool(F)                                                         \
  F(_bestFit, kwBoolMetaField)                                                               \
  F(_bins, kwStructArrayMetaField, kwStructOf<kwMemoryBin>(), kwNum(kwMaxMemoryBins))         \
  F(_binsCount, kwIntMetaField)                                                              \
  F(_binsActive, kwBoolMetaField)

class kwBinMemoryPool : public kwMemoryPool {
  KW_CLASS(kwBinMemoryPool, kwMemoryPool, KW_FIELDS_kwBinMemoryPool)
  kwBinMemoryPool() = default;
 public:
  // Adds a bin; usable before activation only. 1 when all bins are taken,
  // the pool is active, or the element size or count is 0.
  int addBin(size_t elementSize, unsigned count);

  // Builds the bins' storage (the concrete kinds call it once their own
  // set-up is done). 1 when some storage could not be had: the bins are then
  // dropped for this activation and the statistics are as before.
  int activate() override;

  size_t getBinStride(int index) const;

 protected:
  // Bins are tried first by the kinds' allocate, free and getAllocationSize;
  // each returns false when the request is not a bin's.
  bool allocateFromBins(size_t size, unsigned alignment, void** block);
  bool freeToBins(void* block);
  bool binAllocationSize(const void* block, size_t* size) const;
  // The bin whose storage holds the address, or -1.
  int findBin(const void* address) const;
  // Gives the storage back (deactivation); the block count stays as before.
  void destroyBins();
  // Reports every bin element (free as unused, others as used, size = stride).
  void walkBins(kwMemoryWalkCallback callback, void* user) const;

 public:
  // Registered fields after the base fields.
  bool _bestFit = false;
  kwMemoryBin _bins[kwMaxMemoryBins];
  int _binsCount = 0;
  bool _binsActive = false;
};

}  // namespace Core
