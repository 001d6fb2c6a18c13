#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/meta/object.h"

// Items of the voxel space and the pool they come from.
//
// An item is listed in exactly one cell (or none): every cell heads an
// intrusive, doubly linked list of items, so entering and moving an object
// allocates nothing while the pool has room.

namespace Core {
class kwMemoryPool;
}

namespace Utils {

constexpr uint32_t kwInvalidVoxelId = 0xFFFFFFFFu;

// One entry of a cell's list (4 + 3 pointers; 32 bytes on this host).
struct kwVoxelItem {
  uint32_t _voxelId;      // the cell that lists the item, or kwInvalidVoxelId
  void* _object;          // the owner's object; not reference counted
  kwVoxelItem* _previous; // previous item of the same cell, null at the head
  kwVoxelItem* _next;     // next item of the same cell
};

// A pool of equal plain elements carved from buckets of a memory pool.
//
// Every bucket holds `_bucketCapacity` elements; freed elements go on a free
// list threaded through their _next words. A fixed pool never takes a second
// bucket, so allocation fails once the first is used up; a growing pool adds
// a bucket of the same size whenever the free list is empty. A constructed
// element (and, in reset mode, a freed one) has the invalid voxel id and no
// links; destroying an element does nothing.
//
// First form: a private pool with the behaviour of the element pools; it
// joins them (as a typed pool of kwVoxelItem) once those exist.
class kwVoxelItemPool : public Core::kwObject {
 public:
  explicit kwVoxelItemPool(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  ~kwVoxelItemPool() override;

  // Frees every bucket and takes the new layout; the first bucket is taken
  // at once when capacity > 0. Returns 1 (and holds nothing) when the memory
  // pool cannot give it.
  int setCapacity(size_t elementSize, size_t alignment, int capacity, Core::kwMemoryPool* memoryPool);

  // A constructed element, or null when a fixed pool is full (or memory ran
  // out while growing).
  kwVoxelItem* allocateElement();
  // Returns an element of this pool to the free list (null does nothing).
  void deallocateElement(kwVoxelItem* element);
  // Every element of every bucket becomes free; the buckets stay.
  void deallocateAll();

  int getCapacity() const { return _totalCapacity; }
  int getAllocatedCount() const { return _allocatedCount; }

  bool _fixed = false;            // no growth beyond the first bucket
  bool _resetMode = false;        // freed elements are reset (invalid id)
  size_t _elementSize = sizeof(kwVoxelItem);
  size_t _elementAlignment = alignof(kwVoxelItem);

 private:
  struct Bucket {
    Bucket* next;
  };

  // The free list runs through the elements' _next words, so a freed
  // element keeps its id (the invalid id in reset mode).
  void pushFree(kwVoxelItem* element) {
    element->_next = _free;
    _free = element;
  }
  void freeBuckets();
  int addBucket();
  char* bucketElements(Bucket* bucket) const;
  size_t bucketBytes() const;

  Core::kwMemoryPool* _memoryPool = nullptr;  // where the buckets live
  Bucket* _buckets = nullptr;                 // newest first
  kwVoxelItem* _free = nullptr;               // free elements, linked by _next
  int _bucketCapacity = 0;                    // elements per bucket
  int _totalCapacity = 0;                     // elements of all buckets
  int _allocatedCount = 0;
};

}  // namespace Utils
